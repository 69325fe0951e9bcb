#pragma once
// CImageBtn: a push button whose whole face is one picture, stretched over
// the button, exchangeable at run time. Everything but painting (clicks,
// keyboard, default role, enabling, showing) is the standard button's: it
// is a push button of a dialog template bound with SubclassDlgItem, and a
// click (mouse, Space, or Enter through the dialog's default button) sends
// FW_WM_COMMAND (FW_BN_CLICKED, its id) to the dialog.

#include <memory>

#include "resources/Bitmap.h"
#include "ui/fw/FwWnd.h"

class CImageBtn : public CFwWnd {
public:
    CImageBtn() noexcept = default;
    ~CImageBtn() override;

    // Frees the face, then loads the image (no face when it cannot be
    // loaded). Does not repaint: the owner invalidates afterwards. Works
    // before the button is attached to a window.
    void SetImage(unsigned nImageId);
    const CBitmap* GetImage() const noexcept { return m_pBitmap.get(); }
    unsigned GetImageId() const noexcept { return m_nImageId; }
    // Gives the window the face's label as its accessible name (the words
    // of the face are a picture); SetImage does it too once the button has
    // its window.
    void ExposeLabel();

protected:
    // Draws the face scaled into the client area, and over it the focus
    // mark when the button has the keyboard focus and the focus cues show
    // (CFwDialog::AreFocusCuesShown); no frame, pressed or disabled look.
    bool OnPaint(CFwDC& dc) override;
    // The focus mark: a dotted rectangle of alternating black and white
    // pixels inside the face's rounded corners, seen on any face colour.
    static void DrawFocusMark(CFwDC& dc, const FW_RECT& rcButton);

    std::unique_ptr<CBitmap> m_pBitmap;
    unsigned m_nImageId = 0;
};
