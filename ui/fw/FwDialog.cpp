#include "ui/fw/FwDialog.h"

#include "ui/fw/FwApp.h"

CFwDialog::CFwDialog(const FW_DIALOG_TEMPLATE* pTemplate, CFwWnd* pParent) noexcept
    : m_pTemplate(pTemplate), m_pParent(pParent)
{
}

CFwDialog::~CFwDialog() = default;

bool CFwDialog::CreateFromTemplate(FW_HWND hOwner)
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_pTemplate == nullptr || m_hWnd != 0)
        return false;
    m_nResult = -1;
    m_bEnded = false;
    m_nDefId = 0;
    for (const FW_CONTROL_TEMPLATE& ctl : m_pTemplate->controls) {
        if (FwIsDefPushButton(ctl.dwStyle)) {
            m_nDefId = ctl.nId;
            break;
        }
    }
    const FW_HWND hWnd = pBackend->CreateDialogWindow(*this, *m_pTemplate, hOwner);
    if (hWnd == 0)
        return false;
    m_hWnd = hWnd;
    m_bSubclassed = false;
    return true;
}

int CFwDialog::DoModal()
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_pTemplate == nullptr)
        return -1;

    CFwWnd* pOwner = m_pParent;
    if (pOwner == nullptr && FwGetMainWnd() != this)
        pOwner = FwGetMainWnd();
    const FW_HWND hOwner = pOwner != nullptr ? pOwner->GetSafeHwnd() : 0;
    // The owner takes no input while the dialog runs.
    const bool bOwnerWasEnabled = hOwner != 0 && pBackend->IsWindowEnabled(hOwner);
    if (bOwnerWasEnabled)
        pBackend->EnableWindow(hOwner, false);

    int nResult = -1;
    if (CreateFromTemplate(hOwner)) {
        OnInitDialog();
        if (!m_bEnded && m_hWnd != 0 && (m_pTemplate->dwStyle & FW_WS_VISIBLE) != 0) {
            CenterWindow();
            ShowWindow(true);
            pBackend->Activate(m_hWnd);
        }
        if (!m_bEnded && m_hWnd != 0) {
            m_bInModalLoop = true;
            pBackend->RunModalLoop(m_hWnd);
            m_bInModalLoop = false;
        }
        nResult = m_nResult;
    }

    if (bOwnerWasEnabled) {
        pBackend->EnableWindow(hOwner, true);
        pBackend->Activate(hOwner);
    }
    DestroyWindow();
    return nResult;
}

bool CFwDialog::Create(CFwWnd* pParent)
{
    m_pParent = pParent;
    if (!CreateFromTemplate(pParent != nullptr ? pParent->GetSafeHwnd() : 0))
        return false;
    OnInitDialog();
    if (m_hWnd != 0 && (m_pTemplate->dwStyle & FW_WS_VISIBLE) != 0) {
        ShowWindow(true);
        if (CFwBackend* pBackend = FwGetBackend())
            pBackend->Activate(m_hWnd);
    }
    return true;
}

void CFwDialog::EndDialog(int nResult)
{
    m_nResult = nResult;
    m_bEnded = true;
    if (m_bInModalLoop) {
        if (CFwBackend* pBackend = FwGetBackend(); pBackend && m_hWnd)
            pBackend->EndModalLoop(m_hWnd);
    }
}

void CFwDialog::SetDefID(unsigned nId)
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend != nullptr && m_hWnd != 0) {
        if (FW_HWND hOld = GetDlgItem(m_nDefId))
            pBackend->SetDefaultLook(hOld, false);
        if (FW_HWND hNew = GetDlgItem(nId))
            pBackend->SetDefaultLook(hNew, true);
    }
    m_nDefId = nId;
}

bool CFwDialog::PreTranslateMessage(const FW_MSG& msg)
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_hWnd == 0 || msg.message != FW_WM_KEYDOWN)
        return false;
    if (msg.hwnd != m_hWnd && pBackend->GetParent(msg.hwnd) != m_hWnd)
        return false;
    if (msg.wParam == FW_VK_RETURN) {
        const FW_HWND hDefault = m_nDefId != 0 ? GetDlgItem(m_nDefId) : 0;
        if (hDefault == 0) {
            SendMessage(FW_WM_COMMAND, FwMakeCommand(static_cast<unsigned>(FW_IDOK), FW_BN_CLICKED), 0);
        } else if (pBackend->IsWindowEnabled(hDefault) && pBackend->IsWindowVisible(hDefault)) {
            SendMessage(FW_WM_COMMAND, FwMakeCommand(m_nDefId, FW_BN_CLICKED),
                        static_cast<FW_LPARAM>(hDefault));
        }
        return true;
    }
    if (msg.wParam == FW_VK_ESCAPE) {
        SendMessage(FW_WM_COMMAND, FwMakeCommand(static_cast<unsigned>(FW_IDCANCEL), FW_BN_CLICKED), 0);
        return true;
    }
    return false;
}

bool CFwDialog::OnInitDialog() { return true; }
void CFwDialog::OnOK() { EndDialog(FW_IDOK); }
void CFwDialog::OnCancel() { EndDialog(FW_IDCANCEL); }

FW_LPARAM CFwDialog::WindowProc(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam)
{
    if (nMsg == FW_WM_COMMAND) {
        if (OnCommand(wParam, lParam))
            return 1;
        // Unhandled standard commands end the dialog.
        if (FwCommandId(wParam) == static_cast<unsigned>(FW_IDOK))
            OnOK();
        else if (FwCommandId(wParam) == static_cast<unsigned>(FW_IDCANCEL))
            OnCancel();
        return 0;
    }
    if (nMsg == FW_WM_CLOSE) {
        // The window system's close request is Cancel.
        OnClose();
        OnCancel();
        return 0;
    }
    return CFwWnd::WindowProc(nMsg, wParam, lParam);
}
