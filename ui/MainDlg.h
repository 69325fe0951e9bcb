#pragma once
// CMainDlg: the wizard's main window. Shows the current step of a step
// table as a background and an overlay picture with one or two image
// buttons, routes every button press and the end of the title window to the
// current step's handler, and rebuilds the screen when a handler asks.

#include <cstdint>
#include <memory>
#include <string>

#include "resources/Bitmap.h"
#include "ui/AccessibleTexts.h"
#include "ui/DigitPainter.h"
#include "ui/ImageBtn.h"
#include "ui/WizardOutcome.h"
#include "ui/fw/FwDialog.h"
#include "update/RestartWatch.h"

class CMainDlg;
class CWizardOps;

// A step handler: given the pressed control (1001 to 1003, or 0 after the
// title window), true to have step m_nStep shown (rebuilt even when it did
// not change), false to leave the screen as it is.
using PFN_STEP_HANDLER = bool (CMainDlg::*)(unsigned nCtrlId);

struct STEP_INFO {
    std::uint32_t nBackImage;     // full-window background
    std::uint32_t nOverlayImage;  // drawn over it; 0 = none
    std::uint32_t nButtonImage;   // face of the first (or only) button
    std::uint32_t nButtonImage2;  // face of the second button; 0 = one-button step
    PFN_STEP_HANDLER pfnHandler;
};

// What LayoutButtons does to the three buttons for a pair of faces.
struct BUTTON_STATE {
    unsigned nId;
    bool bEnabled;
    bool bVisible;
    unsigned nFace;  // 0: the face is left as it is
};
struct BUTTON_LAYOUT {
    BUTTON_STATE arrButtons[3];  // 1001, 1002, 1003
    unsigned nDefId;             // the button Enter presses
};

// One button (B = 0): the centre one, 1001, with face A. Two: A on the
// right (1002, the default) and B on the left (1003).
BUTTON_LAYOUT ChooseButtonLayout(unsigned nFaceA, unsigned nFaceB) noexcept;

// Where the version's figures may go in the version box drawn at rcBox:
// inside its frame, with white between.
FW_RECT VersionFiguresRect(const FW_RECT& rcBox) noexcept;

class CMainDlg : public CFwDialog {
public:
    // pSteps: the step table (row m_nStep - 1 is shown); pOps: the
    // operations the handlers call. Null takes g_StepTable and the real
    // operations.
    explicit CMainDlg(const STEP_INFO* pSteps = nullptr, CWizardOps* pOps = nullptr);
    ~CMainDlg() override;

    bool OnInitDialog() override;
    // Escape never passes; Enter not while the title window is up.
    bool PreTranslateMessage(const FW_MSG& msg) override;

    void OnStepButton(unsigned nCtrlId);
    FW_LPARAM OnSplashDone(FW_WPARAM wParam, FW_LPARAM lParam);
    // Shows row nIndex: loads its pictures, lays out the buttons, repaints.
    void ShowStep(int nIndex);
    void LayoutButtons(unsigned nFaceA, unsigned nFaceB);

    // The step handlers.
    bool StepStart(unsigned nCtrlId);
    bool StepCheckVersion(unsigned nCtrlId);
    bool StepConfirm(unsigned nCtrlId);
    bool StepSend(unsigned nCtrlId);
    bool StepNext(unsigned nCtrlId);
    bool StepClose(unsigned nCtrlId);

    // The success screen watches the machine restart and shows what it
    // reports: Waiting (or Gone), Confirmed or NotTaken.
    void StartRestartWatch();
    void StopRestartWatch() noexcept;
    ERestartState GetRestartState() const noexcept { return m_eRestart; }
    // The version the machine reported after its restart ("V1.20"), empty
    // before.
    const std::wstring& GetRestartVersion() const noexcept { return m_strRestartVersion; }

    const CBitmap* GetBackground() const noexcept { return m_pBackground.get(); }
    const CBitmap* GetOverlay() const noexcept { return m_pOverlay.get(); }
    CImageBtn& GetButton(unsigned nId) noexcept;

    int m_nStep = 1;
    int m_nSendTries = 0;
    // How the run ended so far; the one place the handlers record it.
    EWizardOutcome m_eOutcome = EWizardOutcome::NoUpdate;

protected:
    bool OnPaint(CFwDC& dc) override;
    bool OnCommand(FW_WPARAM wParam, FW_LPARAM lParam) override;
    FW_LPARAM OnMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) override;
    void OnDestroy() override;
    void Dispatch(unsigned nCtrlId);
    FW_LPARAM OnRestartChanged();
    // The success screen's pictures for the restart state.
    void LoadRestartPictures();
    // The version drawn in the success screen's box (digits and dots),
    // empty while none shows.
    std::wstring ShownRestartVersion() const;
    // The version sent (the package's), drawn beside the reported one when
    // the update was not taken; empty otherwise.
    std::wstring ShownSentVersion() const;
    // What the screen says to a screen reader now (heading, body, restart
    // band, versions).
    SAccessibleText ScreenText() const;
    // Gives the window those texts; ShowStep then announces the screen.
    void ExposeScreen();

    std::unique_ptr<CBitmap> m_pBackground;
    std::unique_ptr<CBitmap> m_pOverlay;
    std::unique_ptr<CBitmap> m_pBand;  // the restart band of the success screen
    unsigned m_nOverlayId = 0;         // the ids of what m_pOverlay and m_pBand show
    unsigned m_nBandId = 0;
    std::unique_ptr<CRestartWatch> m_pRestartWatch;
    ERestartState m_eRestart = ERestartState::Waiting;
    std::wstring m_strRestartVersion;
    CFigureGlyphs m_figures;  // the version's glyphs
    CImageBtn m_btn1;         // 1001, centre
    CImageBtn m_btn2;         // 1002, right
    CImageBtn m_btn3;         // 1003, left
    const STEP_INFO* m_pSteps;
    std::unique_ptr<CWizardOps> m_pOwnOps;
    CWizardOps* m_pOps;
};
