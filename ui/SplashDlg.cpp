/*
 * Shows a picture in a heap-made window that deletes itself. The timer, a press and a close
 * request all lead to Close, which destroys the window and then notifies the owner. PostNcDestroy
 * frees the object, and its destructor clears s_pSplash, so that another title can be shown.
 */
#include "ui/SplashDlg.h"

#include "resources/ImageStore.h"
#include "ui/AccessibleTexts.h"
#include "ui/DialogTemplates.h"

CSplashDlg* CSplashDlg::s_pSplash = nullptr;

CSplashDlg::CSplashDlg() : CFwDialog(FindDialogTemplate(IDD_SPLASH)) {}

CSplashDlg::~CSplashDlg()
{
    m_pBitmap.reset();
    s_pSplash = nullptr;
}

void CSplashDlg::ShowSplash(unsigned nImageId, CFwWnd* pParent)
{
    if (s_pSplash != nullptr)
        return;
    auto* pSplash = new CSplashDlg;
    s_pSplash = pSplash;
    pSplash->m_pBitmap = LoadPngBitmap(nImageId);
    pSplash->m_nImageId = nImageId;
    if (pSplash->m_pBitmap && pSplash->Create(pParent)) {
        pSplash->UpdateWindow();
        return;
    }
    delete pSplash;
    s_pSplash = nullptr;
}

bool CSplashDlg::OnInitDialog()
{
    CFwDialog::OnInitDialog();
    // The owner is not shown yet at start-up: this centres on the screen.
    CenterWindow();
    if (CFwBackend* pBackend = FwGetBackend()) {
        const SAccessibleText text = ScreenSpeech(m_nImageId);
        pBackend->SetAccessibleText(GetSafeHwnd(), text.strName, text.strDescription);
        pBackend->SetAppIcon(GetSafeHwnd());
    }
    SetTimer(IDT_SPLASH, g_SplashTime.Get());
    return true;
}

bool CSplashDlg::OnPaint(CFwDC& dc)
{
    if (m_pBitmap)
        dc.DrawBitmap(*m_pBitmap, GetClientRect());
    return true;
}

void CSplashDlg::OnTimer(unsigned)
{
    Close();
}

void CSplashDlg::Close()
{
    // Read first, since the object is gone after DestroyWindow; from there on only locals may be
    // used.
    const FW_HWND hOwner = GetParent();
    DestroyWindow();  // deletes this
    if (CFwBackend* pBackend = FwGetBackend(); pBackend && hOwner)
        pBackend->PostMessage(hOwner, WM_APP_SPLASH_DONE, 0, 0);
}

bool CSplashDlg::PreTranslateMessage(const FW_MSG& msg)
{
    if (s_pSplash == nullptr)
        return false;
    if (FwIsPress(msg.message)) {
        // The press closes the title and reaches no window.
        s_pSplash->Close();
        // Close has deleted the title by now, so no member or base call may follow.
        return true;
    }
    return CFwDialog::PreTranslateMessage(msg);
}

void CSplashDlg::OnCancel()
{
    // Once the pointer is cleared a late request does nothing, which keeps the owner's message
    // single.
    if (s_pSplash == this)
        Close();
}

void CSplashDlg::PostNcDestroy()
{
    delete this;
}
