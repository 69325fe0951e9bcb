#include "ui/PopupDlg.h"

#include "base/AppState.h"
#include "base/BasePlatform.h"
#include "resources/ImageStore.h"
#include "ui/AccessibleTexts.h"
#include "ui/DialogTemplates.h"
#include "ui/ProgressPainter.h"
#include "ui/WizardMessages.h"

CPopupDlg::CPopupDlg(unsigned nTemplateId, unsigned nBackImage, const std::uint32_t* pFrames, unsigned nButtonImage,
                     PFN_POPUP_WORKER pfnWorker)
    : CFwDialog(FindDialogTemplate(nTemplateId)), m_pfnWorker(pfnWorker)
{
    if (pFrames != nullptr) {
        m_nFirstFrameId = pFrames[0];
        for (int i = 0; i < 4 && pFrames[i] != 0; ++i)
            m_arrFrames.push_back(LoadPngBitmap(pFrames[i]));  // a failed load keeps its place
    }
    m_pBackground = LoadPngBitmap(nBackImage);
    if (!m_arrFrames.empty())
        m_pFrame = m_arrFrames[0].get();
    if (nButtonImage != 0)
        m_btnImage.SetImage(nButtonImage);
}

CPopupDlg::CPopupDlg(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker)
    : CPopupDlg(info.nTemplateId, info.nBackImage, info.arrFrames, info.nButtonImage, pfnWorker)
{
}

CPopupDlg::~CPopupDlg()
{
    m_pFrame = nullptr;
    m_arrFrames.clear();
    m_pBackground.reset();
    // After its result the worker only returns. A pop-up that ended
    // otherwise (its window was taken down) stops the transfer rather than
    // hold the UI thread for the rest of it, and the worker has ended
    // before the windows and the backend it posts to can go.
    if (m_pWorkerThread && !m_pWorkerThread->Wait(0)) {
        DebugOutput(L"The progress pop-up ended before its worker; the worker is stopped.\n");
        m_pWorkerThread->RequestStop();
    }
    m_pWorkerThread.reset();
}

bool CPopupDlg::OnInitDialog()
{
    CFwDialog::OnInitDialog();
    if (CFwBackend* pBackend = FwGetBackend()) {
        const SAccessibleText text = ScreenSpeech(m_nFirstFrameId);
        pBackend->SetAccessibleText(GetSafeHwnd(), text.strName, text.strDescription);
        pBackend->SetAppIcon(GetSafeHwnd());
        if (ShowsProgress())
            pBackend->SetAccessibleProgress(GetSafeHwnd(), ProgressBarRect(GetClientRect()), 0);
    }
    if (GetDlgItem(IDC_BUTTON1) != 0) {
        m_btnImage.SubclassDlgItem(IDC_BUTTON1, *this);
        m_btnImage.ExposeLabel();
    } else if (m_pfnWorker != nullptr) {
        auto pThread = std::make_unique<CFwThread>();
        const FW_HWND hWnd = GetSafeHwnd();
        const PFN_POPUP_WORKER pfnWorker = m_pfnWorker;
        m_pProgressRelay = std::make_shared<CProgressRelay>(hWnd);
        // The worker reads only the window handle, the operation and its
        // own share of the relay, and touches nothing else of the pop-up.
        const bool bStarted = pThread->Start([hWnd, pfnWorker, pRelay = m_pProgressRelay](const std::stop_token& stop) {
            // An exception is a failed attempt: the pop-up must end.
            int nResult = 0;
            try {
                nResult = pfnWorker(CAppState::Get(), pRelay.get(), stop);
            } catch (...) {
                DebugOutput(L"[ERROR] The transfer ended with an exception.\n");
            }
            if (CFwBackend* pBackend = FwGetBackend())
                pBackend->PostMessage(hWnd, WM_APP_WORKER_DONE,
                                      static_cast<FW_WPARAM>(nResult != 0 ? FW_IDOK : FW_IDCANCEL), 0);
        });
        m_pWorkerThread = std::move(pThread);
        if (!bStarted) {
            // Nothing would ever end the pop-up: fail the attempt at once.
            EndDialog(FW_IDCANCEL);
        }
    }
    m_nTimerId = 0;
    if (m_arrFrames.size() > 1)
        m_nTimerId = SetTimer(IDT_POPUP_FRAME, g_PopupFramePeriod.Get());
    return true;
}

bool CPopupDlg::PreTranslateMessage(const FW_MSG& msg)
{
    if (msg.message == FW_WM_KEYDOWN) {
        if (msg.wParam == FW_VK_ESCAPE)
            return true;
        // For the whole life of a progress pop-up, also after its worker.
        if (msg.wParam == FW_VK_RETURN && m_pWorkerThread != nullptr)
            return true;
    }
    return CFwDialog::PreTranslateMessage(msg);
}

void CPopupDlg::OnCancel()
{
    if (m_pWorkerThread != nullptr)
        return;
    CFwDialog::OnCancel();
}

void CPopupDlg::OnTimer(unsigned)
{
    if (m_arrFrames.empty())
        return;
    ++m_nFrame;
    if (m_nFrame >= static_cast<int>(m_arrFrames.size()))
        m_nFrame = 0;
    m_pFrame = m_arrFrames[static_cast<std::size_t>(m_nFrame)].get();
    Invalidate(false);
}

bool CPopupDlg::OnPaint(CFwDC& dc)
{
    // The backends paint off screen already: straight onto the surface.
    const FW_RECT rc = GetClientRect();
    if (m_pBackground)
        dc.DrawBitmap(*m_pBackground, rc);
    if (m_pFrame != nullptr)
        dc.DrawBitmap(*m_pFrame, rc);
    if (ShowsProgress())
        DrawTransferProgress(dc, rc, m_progress, m_figures);
    return true;
}

bool CPopupDlg::OnCommand(FW_WPARAM wParam, FW_LPARAM)
{
    if (FwCommandId(wParam) == IDC_BUTTON1 && FwCommandCode(wParam) == FW_BN_CLICKED) {
        CFwDialog::OnOK();
        return true;
    }
    return false;
}

FW_LPARAM CPopupDlg::OnMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam)
{
    if (nMsg == WM_APP_WORKER_DONE)
        return OnWorkerDone(wParam, lParam);
    if (nMsg == WM_APP_PROGRESS)
        return OnProgress();
    return CFwDialog::OnMessage(nMsg, wParam, lParam);
}

FW_LPARAM CPopupDlg::OnWorkerDone(FW_WPARAM wParam, FW_LPARAM)
{
    // The worker posted its result and only returns now; the pop-up ends
    // after POPUP_WORKER_JOIN_MS at the most even when the worker has not
    // (the destructor stops it then and waits for its end).
    if (m_pWorkerThread)
        m_pWorkerThread->Wait(POPUP_WORKER_JOIN_MS);
    EndDialog(static_cast<int>(wParam));
    return 1;
}

FW_LPARAM CPopupDlg::OnProgress()
{
    if (!m_pProgressRelay)
        return 0;
    m_progress = m_pProgressRelay->Latest();
    ++m_nProgressMessages;
    // The bar and its figures only: the picture around them stays.
    const FW_RECT rcClient = GetClientRect();
    const FW_RECT rcBar = ProgressBarRect(rcClient);
    const FW_RECT rcFigures = ProgressFiguresRect(rcClient);
    InvalidatePart(FW_RECT{rcBar.left, rcBar.top, rcBar.right, rcFigures.bottom});
    if (CFwBackend* pBackend = FwGetBackend())
        pBackend->SetAccessibleProgress(GetSafeHwnd(), rcBar, ProgressPercent(m_progress));
    return 1;
}

void CPopupDlg::OnDestroy()
{
    CFwDialog::OnDestroy();
    if (m_nTimerId != 0) {
        KillTimer(m_nTimerId);
        m_nTimerId = 0;
    }
}
