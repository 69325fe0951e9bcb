#include "ui/WizardSteps.h"

#include "base/AppState.h"
#include "base/BasePlatform.h"
#include "resources/ImageIds.h"
#include "resources/ResourceIds.h"
#include "update/FirmwareFile.h"
#include "update/Transfer.h"
#include "update/VersionCheck.h"
#include "ui/WizardMessages.h"
#include "resources/ImageStore.h"

int CWizardOps::FindFirmware()
{
    return FindFirmwareFile();
}

int CWizardOps::CheckVersion(int* pnError)
{
    return CheckDeviceVersion(pnError);
}

int SendFirmwareWorker(CAppState& app, ITransferProgress* pProgress, const std::stop_token& stop)
{
    return SendFirmware(app.m_szFirmwareFile, pProgress, stop);
}

int CWizardOps::RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker)
{
    CPopupDlg dlg(info, pfnWorker);
    return dlg.DoModal();
}

bool CMainDlg::StepStart(unsigned)
{
    if (m_pOps->FindFirmware()) {
        ++m_nStep;
        return true;
    }
    OnCancel();  // no package: the program ends right after the title
    return false;
}

namespace {

// The wait cursor for the life of the object.
class CWaitCursor {
public:
    CWaitCursor() noexcept : m_pBackend(FwGetBackend())
    {
        if (m_pBackend != nullptr)
            m_pBackend->SetWaitCursor(true);
    }
    ~CWaitCursor()
    {
        if (m_pBackend != nullptr)
            m_pBackend->SetWaitCursor(false);
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    CFwBackend* m_pBackend;
};

}  // namespace

bool CMainDlg::StepCheckVersion(unsigned)
{
    int nError = 0;
    int nUpToDate = 0;
    {
        // The check runs on the UI thread and may take up to its 5 s.
        const CWaitCursor wait;
        nUpToDate = m_pOps->CheckVersion(&nError);
    }
    // The error flag is tested before the result.
    if (nError != 0) {
        m_pOps->RunPopup(POPUP_CONN_ERROR, nullptr);
        return false;
    }
    if (nUpToDate != 0) {
        m_eOutcome = EWizardOutcome::UpToDate;
        m_pOps->RunPopup(POPUP_LATEST, nullptr);
        OnOK();
        return false;
    }
    ++m_nStep;
    return true;
}

bool CMainDlg::StepConfirm(unsigned nCtrlId)
{
    if (nCtrlId == IDC_BUTTON2) {
        m_pOps->RunPopup(POPUP_POWER_OFF, nullptr);
        m_nStep = STEP_SEND;
        return true;
    }
    OnCancel();
    return false;
}

bool CMainDlg::StepSend(unsigned)
{
    ++m_nSendTries;
    // Any result but FW_IDOK counts as a failed attempt.
    if (m_pOps->RunPopup(POPUP_SENDING, &SendFirmwareWorker) == FW_IDOK) {
        m_eOutcome = EWizardOutcome::Updated;
        ++m_nStep;
        // Watched from the end of the stream: a machine that restarts by
        // itself while the wait-for-LED screen is read counts too.
        StartRestartWatch();
    } else if (m_nSendTries < 2) {
        m_pOps->RunPopup(POPUP_FAILED, nullptr);
        m_nStep = STEP_SEND;
    } else {
        m_eOutcome = EWizardOutcome::Failed;
        m_nStep = STEP_CONTACT_SUPPORT;
    }
    return true;
}

bool CMainDlg::StepNext(unsigned)
{
    ++m_nStep;
    return true;
}

bool CMainDlg::StepClose(unsigned)
{
    // Closing while the machine restarts is fine: the watch ends at once.
    StopRestartWatch();
    OnOK();
    return false;
}

void CMainDlg::StartRestartWatch()
{
    if (m_pRestartWatch)
        return;
    m_eRestart = ERestartState::Waiting;
    m_strRestartVersion.clear();
    m_pRestartWatch = std::make_unique<CRestartWatch>();
    const FW_HWND hWnd = GetSafeHwnd();
    // The watch posts to the window and reads nothing of it; it is stopped
    // before the window goes.
    // A machine that went away in the settle wait is already restarting.
    if (!m_pRestartWatch->Start(
            CAppState::Get().m_szFirmwareVer,
            [hWnd] {
                if (CFwBackend* pBackend = FwGetBackend())
                    pBackend->PostMessage(hWnd, WM_APP_RESTART_CHANGED, 0, 0);
            },
            MachineLeftAfterLastStream()))
        DebugOutput(L"[ERROR] The restart watch could not start.\n");
}

void CMainDlg::StopRestartWatch() noexcept
{
    if (m_pRestartWatch)
        m_pRestartWatch->Stop();
}

void CMainDlg::OnDestroy()
{
    StopRestartWatch();
    CFwDialog::OnDestroy();
}

FW_LPARAM CMainDlg::OnRestartChanged()
{
    if (!m_pRestartWatch)
        return 0;
    const ERestartState eState = m_pRestartWatch->State();
    if (eState == m_eRestart)
        return 1;
    const SAccessibleText before = ScreenText();
    m_eRestart = eState;
    m_strRestartVersion = m_pRestartWatch->ReportedVersion();
    // The machine came back with its old firmware: the update did not take.
    if (eState == ERestartState::NotTaken)
        m_eOutcome = EWizardOutcome::OldAfterRestart;
    if (m_nStep == STEP_UPDATED) {
        // The screen is still being told (the machine was quick): told no
        // further, the focus on CLOSE, so that the window says at once what
        // it shows now.
        if (IsAnnouncing()) {
            EndAnnounce();
            FocusDefault();
        }
        // Not taken replaces the success screen's text; the others keep it.
        const STEP_INFO& row = m_pSteps[m_nStep - 1];
        m_nOverlayId = row.nOverlayImage;
        m_pOverlay = row.nOverlayImage != 0 ? LoadPngBitmap(row.nOverlayImage) : nullptr;
        LoadRestartPictures();
        Invalidate(true);
        ExposeScreen();
        // Told once, when what it says changes: a new heading as a new
        // screen, a new band on its own with the focus left where it is.
        const SAccessibleText after = ScreenText();
        if (after.strName != before.strName) {
            AnnounceFace();
        } else if (after.strDescription != before.strDescription) {
            if (CFwBackend* pBackend = FwGetBackend())
                pBackend->AnnounceStatus(GetSafeHwnd(), RestartBandSpeech(m_nBandId, ShownRestartVersion()));
        }
    }
    return 1;
}

void CMainDlg::LoadRestartPictures()
{
    m_pBand.reset();
    m_nBandId = 0;
    if (m_nStep != STEP_UPDATED || !m_pRestartWatch)
        return;
    if (m_eRestart == ERestartState::NotTaken) {
        m_nOverlayId = IMG_RESTART_NOT_TAKEN;
        m_pOverlay = LoadPngBitmap(IMG_RESTART_NOT_TAKEN);
    } else {
        m_nBandId = m_eRestart == ERestartState::Confirmed ? IMG_RESTART_CONFIRMED : IMG_RESTART_WAITING;
        m_pBand = LoadPngBitmap(m_nBandId);
    }
}
