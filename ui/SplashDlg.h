#pragma once
// CSplashDlg: the title window. A modeless, self-owning window that shows
// one picture for three seconds, or until the first key or mouse-button
// press on it, then destroys itself and posts WM_APP_SPLASH_DONE (0, 0) to
// its owner, exactly once. At most one exists at a time.

#include <memory>

#include "base/Tunable.h"
#include "resources/Bitmap.h"
#include "ui/fw/FwDialog.h"
#include "ui/WizardMessages.h"

inline constexpr unsigned IDT_SPLASH = 1;
inline constexpr unsigned SPLASH_TIME_MS = 3000;
// The time the title shows: SPLASH_TIME_MS unless a test or the demo
// shortened it.
inline CTunableMs g_SplashTime{SPLASH_TIME_MS};

class CSplashDlg : public CFwDialog {
public:
    // Shows the title window over pParent unless one shows already. When
    // the picture cannot be loaded or the window cannot be made, nothing
    // shows and nothing will be posted.
    static void ShowSplash(unsigned nImageId, CFwWnd* pParent);

    // The live title window, null when there is none.
    static CSplashDlg* s_pSplash;

    bool PreTranslateMessage(const FW_MSG& msg) override;
    // A close request (the task bar's or the window menu's Close) ends the
    // title as a press does.
    void OnCancel() override;

protected:
    CSplashDlg();
    ~CSplashDlg() override;

    bool OnInitDialog() override;
    bool OnPaint(CFwDC& dc) override;
    void OnTimer(unsigned nIdEvent) override;
    void PostNcDestroy() override;
    // Destroys the window (and so the object) and tells the owner.
    void Close();

    std::unique_ptr<CBitmap> m_pBitmap;
    unsigned m_nImageId = 0;
};
