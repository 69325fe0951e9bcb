/*
 * Runs dialogs built from templates, modal or modeless, over the installed backend.
 * PreTranslateMessage sees key and mouse presses first and turns Tab, Enter and Escape into focus
 * moves or commands; WindowProc then receives those commands, close requests and the announcement
 * timer. Commands that nobody handles arrive at EndDialog, which only records a result and stops
 * the loop, while DoModal destroys the window afterwards. MarkShown stamps the moment a face
 * appears, and presses given before that stamp are swallowed. An announcement puts the focus on
 * the window itself for a while, then a timer step passes it to the default button.
 */
#include "ui/fw/FwDialog.h"

#include <algorithm>
#include <vector>

#include "ui/fw/FwApp.h"
#include "ui/fw/FwPressMemory.h"

bool CFwDialog::s_bFocusCues = false;
std::wstring CFwDialog::s_strAppTitle;

CFwDialog::CFwDialog(const FW_DIALOG_TEMPLATE* pTemplate, CFwWnd* pParent) noexcept
    : m_pTemplate(pTemplate), m_pParent(pParent)
{
}

CFwDialog::~CFwDialog() = default;

// Clears what an earlier run left, so the same object can run again once its window is gone; while
// it still has one, the call fails. The result starts at -1, which is what DoModal returns if the
// window disappears without EndDialog.
bool CFwDialog::CreateFromTemplate(FW_HWND hOwner)
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_pTemplate == nullptr || m_hWnd != 0)
        return false;
    m_nResult = -1;
    m_bEnded = false;
    m_eAnnounce = EAnnounce::None;
    m_bFaceTextHeld = false;
    m_nDefId = 0;
    // The first default push button in template order wins; with none, the id stays 0.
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
    if (!s_strAppTitle.empty())
        pBackend->SetWindowTitle(hWnd, s_strAppTitle);
    return true;
}

int CFwDialog::DoModal()
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_pTemplate == nullptr)
        return -1;

    CFwWnd* pOwner = m_pParent;
    // The main window, when it is itself the dialog being run, must not become its own owner.
    if (pOwner == nullptr && FwGetMainWnd() != this)
        pOwner = FwGetMainWnd();
    const FW_HWND hOwner = pOwner != nullptr ? pOwner->GetSafeHwnd() : 0;
    // The owner takes no input while the dialog runs.
    const bool bOwnerWasEnabled = hOwner != 0 && pBackend->IsWindowEnabled(hOwner);
    // Only an owner found enabled is disabled here and enabled again below, so one already blocked
    // by an outer dialog stays blocked.
    if (bOwnerWasEnabled)
        pBackend->EnableWindow(hOwner, false);

    int nResult = -1;
    if (CreateFromTemplate(hOwner)) {
        OnInitDialog();
        // OnInitDialog may already have called EndDialog. Then nothing is shown, no loop starts,
        // and the recorded result is returned.
        if (!m_bEnded && m_hWnd != 0 && (m_pTemplate->dwStyle & FW_WS_VISIBLE) != 0) {
            CenterWindow();
            ShowWindow(true);
            pBackend->Activate(m_hWnd);
            FocusDefault();
            MarkShown();
        }
        if (!m_bEnded && m_hWnd != 0) {
            m_bInModalLoop = true;
            pBackend->RunModalLoop(m_hWnd);
            m_bInModalLoop = false;
        }
        // Copied to a local now, because the object may be gone after DestroyWindow.
        nResult = m_nResult;
    }

    if (bOwnerWasEnabled) {
        // The owner is enabled while the pop-up still exists. Win32 would otherwise find it
        // disabled when the pop-up is destroyed and could activate another program's window.
        pBackend->EnableWindow(hOwner, true);
        pBackend->Activate(hOwner);
    }
    DestroyWindow();  // may delete this
    // The owner takes the keys again on its default button (the control
    // that had the focus may have been hidden or disabled meanwhile), told
    // as a face of its own, and what the user gave while the pop-up was
    // going does not act on it.
    if (bOwnerWasEnabled) {
        // Looked up again by handle, so an owner destroyed meanwhile gives null instead of a
        // dangling pointer.
        if (auto* pOwnerDlg = dynamic_cast<CFwDialog*>(pBackend->FromHandle(hOwner))) {
            pOwnerDlg->AnnounceFaceSoon();
            pOwnerDlg->MarkShown();
        }
    }
    return nResult;
}

// Modeless: returns as soon as the window is up, without disabling the parent or running a loop.
// True means that the window was created, even if the template leaves it hidden.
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
        FocusDefault();
        MarkShown();
    }
    return true;
}

// Does not destroy the window. Inside the loop it asks the backend to return from it; before the
// loop, during OnInitDialog, the m_bEnded flag alone makes DoModal skip showing and looping.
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
        // The old look goes before the new one comes, so passing the current id leaves that button
        // marked. The focus does not move here.
        if (FW_HWND hOld = GetDlgItem(m_nDefId))
            pBackend->SetDefaultLook(hOld, false);
        if (FW_HWND hNew = GetDlgItem(nId))
            pBackend->SetDefaultLook(hNew, true);
    }
    m_nDefId = nId;
}

void CFwDialog::GotoDlgCtrl(FW_HWND hCtrl)
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || hCtrl == 0 || !IsOwnWindow(hCtrl) || hCtrl == m_hWnd)
        return;
    if (!pBackend->IsWindowVisible(hCtrl) || !pBackend->IsWindowEnabled(hCtrl))
        return;
    // A control the user or the dialog focuses ends an announcement; the
    // window may take the texts it was given meanwhile.
    EndAnnounce();
    // The focus leaves the window first and held texts are applied second, so the window's name
    // does not change while it is the focused element.
    pBackend->SetFocus(hCtrl);
    ApplyFaceText();
}

// While the window itself has the focus the texts are only held, and GotoDlgCtrl applies them once
// a control takes over. A second call before that replaces the held pair.
void CFwDialog::SetFaceText(const std::wstring& strName, const std::wstring& strDescription)
{
    m_strFaceName = strName;
    m_strFaceDescription = strDescription;
    m_bFaceTextHeld = true;
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend != nullptr && pBackend->GetFocus() != m_hWnd)
        ApplyFaceText();
}

void CFwDialog::ApplyFaceText()
{
    CFwBackend* pBackend = FwGetBackend();
    if (!m_bFaceTextHeld || pBackend == nullptr || m_hWnd == 0)
        return;
    m_bFaceTextHeld = false;
    pBackend->SetAccessibleText(m_hWnd, m_strFaceName, m_strFaceDescription);
}

// Does nothing during an announcement, since the timer step moves the focus to the default button
// anyway and doing it now would cut the announcement short.
void CFwDialog::FocusDefault()
{
    if (!IsAnnouncing())
        FocusDefaultNow();
}

void CFwDialog::FocusDefaultNow()
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_hWnd == 0 || m_pTemplate == nullptr)
        return;
    const FW_HWND hDefault = m_nDefId != 0 ? GetDlgItem(m_nDefId) : 0;
    if (hDefault != 0 && pBackend->IsWindowVisible(hDefault) && pBackend->IsWindowEnabled(hDefault)) {
        GotoDlgCtrl(hDefault);
        return;
    }
    // With the default button missing, hidden or disabled, the first usable tab stop in template
    // order takes the focus. If there is none, the focus stays where it is.
    for (const FW_CONTROL_TEMPLATE& ctl : m_pTemplate->controls) {
        const FW_HWND hCtrl = GetDlgItem(ctl.nId);
        if ((ctl.dwStyle & FW_WS_TABSTOP) != 0 && hCtrl != 0 && pBackend->IsWindowVisible(hCtrl) &&
            pBackend->IsWindowEnabled(hCtrl)) {
            GotoDlgCtrl(hCtrl);
            return;
        }
    }
}

// Focusing a window that already has the focus would be no change to hear. In that case the steps
// are Leave (to the default button), Button (back to the window), then Window (to the default
// button for good); otherwise it starts at Window directly. When hidden or without a timer, it
// falls back to plain focusing.
void CFwDialog::AnnounceFace()
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_hWnd == 0)
        return;
    const bool bWindowFocused = pBackend->GetFocus() == m_hWnd;
    EndAnnounce();
    // Leave: from the loop, once the new face's buttons are laid out.
    if (!pBackend->IsWindowVisible(m_hWnd) ||
        SetTimer(FW_IDT_ANNOUNCE, bWindowFocused ? 0 : g_AnnounceFocusDelay.Get()) == 0) {
        FocusDefault();
        return;
    }
    m_eAnnounce = bWindowFocused ? EAnnounce::Leave : EAnnounce::Window;
    if (!bWindowFocused)
        pBackend->SetWindowFocus(m_hWnd);
}

// Puts the announcement off to a zero-delay timer, so it starts from the message loop after the
// caller has finished. Pending already counts as announcing, which holds FocusDefault back until
// then.
void CFwDialog::AnnounceFaceSoon()
{
    EndAnnounce();
    if (m_hWnd != 0 && SetTimer(FW_IDT_ANNOUNCE, 0) != 0)
        m_eAnnounce = EAnnounce::Pending;
    else
        FocusDefault();
}

void CFwDialog::StepAnnounce()
{
    CFwBackend* pBackend = FwGetBackend();
    const EAnnounce eStep = m_eAnnounce;
    // Stops the repeating timer and resets the state before acting; each branch below starts its
    // own next step. The step was saved above for this reason.
    EndAnnounce();
    if (pBackend == nullptr || m_hWnd == 0)
        return;
    if (eStep == EAnnounce::Pending) {
        AnnounceFace();
    } else if (eStep == EAnnounce::Leave) {
        // Must be the unconditional variant, and the state is set only after it, because
        // GotoDlgCtrl ends any running announcement.
        FocusDefaultNow();
        if (SetTimer(FW_IDT_ANNOUNCE, g_AnnounceFocusDelay.Get()) != 0)
            m_eAnnounce = EAnnounce::Button;
    } else if (eStep == EAnnounce::Button) {
        if (SetTimer(FW_IDT_ANNOUNCE, g_AnnounceFocusDelay.Get()) != 0) {
            m_eAnnounce = EAnnounce::Window;
            pBackend->SetWindowFocus(m_hWnd);
        }
    } else {
        FocusDefault();
    }
}

void CFwDialog::EndAnnounce()
{
    if (m_eAnnounce == EAnnounce::None)
        return;
    m_eAnnounce = EAnnounce::None;
    KillTimer(FW_IDT_ANNOUNCE);
}

// To be called after each change of face: it sets the time that IsStalePress compares with and
// tells the shared press memory, which judges double clicks and held keys.
void CFwDialog::MarkShown()
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_hWnd == 0)
        return;
    m_nShownAt = pBackend->GetInputTime();
    m_bShown = true;
    FwPressMemory().NewFace();
}

bool CFwDialog::IsStalePress(const FW_MSG& msg) const
{
    // Time 0: the window system did not say when; take it as now.
    if (!m_bShown || msg.time == 0 || !FwIsPress(msg.message))
        return false;
    // The signed difference survives the clock's wrap-around: shown at 5, a press stamped
    // 0xFFFFFFF0 gives -21 and is stale, though its raw number is larger. This holds for times
    // less than about 24 days apart.
    return static_cast<std::int32_t>(msg.time - m_nShownAt) < 0;
}

bool CFwDialog::IsOwnWindow(FW_HWND hWnd) const
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_hWnd == 0 || hWnd == 0)
        return false;
    // A top-level window's parent is its owner: only controls count.
    return hWnd == m_hWnd || (pBackend->GetDlgCtrlID(hWnd) != 0 && pBackend->GetParent(hWnd) == m_hWnd);
}

void CFwDialog::MoveFocus(bool bForward)
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_pTemplate == nullptr)
        return;
    std::vector<FW_HWND> arrStops;
    for (const FW_CONTROL_TEMPLATE& ctl : m_pTemplate->controls) {
        const FW_HWND hCtrl = GetDlgItem(ctl.nId);
        if ((ctl.dwStyle & FW_WS_TABSTOP) != 0 && hCtrl != 0 && pBackend->IsWindowVisible(hCtrl) &&
            pBackend->IsWindowEnabled(hCtrl))
            arrStops.push_back(hCtrl);
    }
    if (arrStops.empty())
        return;
    // The window itself focused (an announcement): Tab goes on from the
    // default button, where the focus is about to be.
    FW_HWND hFrom = pBackend->GetFocus();
    if (hFrom == m_hWnd && m_nDefId != 0)
        hFrom = GetDlgItem(m_nDefId);
    const auto it = std::find(arrStops.begin(), arrStops.end(), hFrom);
    std::size_t nNext = 0;
    // Focus outside the stops enters at the first or, going back, the last. Otherwise it wraps:
    // with three stops, back from index 0 gives (0 + 3 - 1) % 3 = 2. Adding the size first keeps
    // the unsigned value from going below zero.
    if (it == arrStops.end())
        nNext = bForward ? 0 : arrStops.size() - 1;
    else if (bForward)
        nNext = (static_cast<std::size_t>(it - arrStops.begin()) + 1) % arrStops.size();
    else
        nNext = (static_cast<std::size_t>(it - arrStops.begin()) + arrStops.size() - 1) % arrStops.size();
    GotoDlgCtrl(arrStops[nNext]);
}

// The focused control beats the default button. The fallback is returned without a check that it
// is visible or enabled, so the caller checks; 0 means that there is no default button.
FW_HWND CFwDialog::EnterTarget() const
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr)
        return 0;
    // The default moves with the focus, as the dialog convention has it.
    const FW_HWND hFocus = pBackend->GetFocus();
    if (hFocus != 0 && hFocus != m_hWnd && IsOwnWindow(hFocus) && pBackend->IsWindowVisible(hFocus) &&
        pBackend->IsWindowEnabled(hFocus))
        return hFocus;
    return m_nDefId != 0 ? GetDlgItem(m_nDefId) : 0;
}

bool CFwDialog::PreTranslateMessage(const FW_MSG& msg)
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_hWnd == 0 || !FwIsPress(msg.message) || !IsOwnWindow(msg.hwnd))
        return false;
    // Given before this face showed, the second half of a double click
    // begun on the face before, or a key held down since then: not meant
    // for what shows now.
    if (IsStalePress(msg) || msg.bEndsEarlierDoubleClick || msg.bHeldFromEarlierFace)
        return true;
    // The staleness test above covers mouse presses too; from here on only plain key-downs matter,
    // and the rest goes on to the window system.
    if (msg.message != FW_WM_KEYDOWN)
        return false;
    // The first key press accepted by any dialog turns the cues on for all of them, and the
    // focused window is repainted to show its cue.
    if (!s_bFocusCues) {
        s_bFocusCues = true;
        if (const FW_HWND hFocus = pBackend->GetFocus())
            pBackend->InvalidateRect(hFocus, false);
    }
    if (msg.wParam == FW_VK_TAB) {
        MoveFocus(!pBackend->IsShiftDown());
        return true;
    }
    // With no target Enter becomes a plain OK command. A hidden or disabled target gets no
    // command, yet the key is still swallowed, so the window system cannot press something else.
    if (msg.wParam == FW_VK_RETURN) {
        const FW_HWND hTarget = EnterTarget();
        if (hTarget == 0) {
            SendMessage(FW_WM_COMMAND, FwMakeCommand(static_cast<unsigned>(FW_IDOK), FW_BN_CLICKED), 0);
        } else if (pBackend->IsWindowEnabled(hTarget) && pBackend->IsWindowVisible(hTarget)) {
            SendMessage(FW_WM_COMMAND, FwMakeCommand(pBackend->GetDlgCtrlID(hTarget), FW_BN_CLICKED),
                        static_cast<FW_LPARAM>(hTarget));
        }
        return true;
    }
    if (msg.wParam == FW_VK_ESCAPE) {
        SendMessage(FW_WM_COMMAND, FwMakeCommand(static_cast<unsigned>(FW_IDCANCEL), FW_BN_CLICKED), 0);
        return true;
    }
    return false;
}

// Takes client coordinates. Visible controls are left out even when disabled; hidden ones are not.
// With the window at 100, 50, client point 10, 20 is compared as 110, 70, and right and bottom
// edges lie outside.
bool CFwDialog::IsDragArea(int x, int y) const
{
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend == nullptr || m_hWnd == 0 || m_pTemplate == nullptr)
        return false;
    const FW_RECT rcClient = GetClientRect();
    if (x < rcClient.left || y < rcClient.top || x >= rcClient.right || y >= rcClient.bottom)
        return false;
    // Frameless: the client area starts at the window's corner.
    const FW_RECT rcWindow = pBackend->GetWindowRect(m_hWnd);
    const int xScreen = rcWindow.left + x;
    const int yScreen = rcWindow.top + y;
    for (const FW_CONTROL_TEMPLATE& ctl : m_pTemplate->controls) {
        const FW_HWND hCtrl = GetDlgItem(ctl.nId);
        if (hCtrl == 0 || !pBackend->IsWindowVisible(hCtrl))
            continue;
        const FW_RECT rc = pBackend->GetWindowRect(hCtrl);
        if (xScreen >= rc.left && xScreen < rc.right && yScreen >= rc.top && yScreen < rc.bottom)
            return false;
    }
    return true;
}

// Neither DoModal nor Create looks at the returned value; FocusDefault decides the initial focus.
bool CFwDialog::OnInitDialog()
{
    return true;
}
void CFwDialog::OnOK()
{
    EndDialog(FW_IDOK);
}
void CFwDialog::OnCancel()
{
    EndDialog(FW_IDCANCEL);
}

FW_LPARAM CFwDialog::WindowProc(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam)
{
    if (nMsg == FW_WM_TIMER && wParam == FW_IDT_ANNOUNCE) {
        StepAnnounce();
        return 0;
    }
    // OnCommand goes first, and returning true from it keeps OK or Cancel from ending the dialog.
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
