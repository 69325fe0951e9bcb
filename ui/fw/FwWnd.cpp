/*
 * Forwards window operations to the one global backend and routes what comes back to virtual
 * handlers. Operations check the backend and the handle first. Incoming calls enter through the
 * noexcept Fw functions, which catch what a handler throws and report it; input goes through the
 * filter chain before dispatch. The end of a window has a fixed order: OnDestroy with the handle
 * still set, then the handle cleared, then PostNcDestroy as the last touch of the object.
 */
#include "ui/fw/FwWnd.h"

#include "base/BasePlatform.h"
#include "ui/fw/FwPressMemory.h"

#include <atomic>
#include <exception>
#include <string>

namespace {
// Atomic because PostMessage may read it from any thread. The pointer is not owned here.
std::atomic<CFwBackend*> g_pBackend{nullptr};

// Says on the debugger output what escaped a window's handler; called
// inside a catch block.
void ReportEscaped(const wchar_t* pszWhere) noexcept
{
    // Building the text can itself throw (out of memory), and this function is noexcept; the outer
    // catch then falls back to a fixed literal.
    try {
        std::wstring strText = L"[ERROR] An exception left the window's ";
        strText += pszWhere;
        try {
            // Rethrows the exception the caller is handling, just to learn its type. With no
            // exception in flight this would end the process.
            throw;
        } catch (const std::exception& e) {
            strText += L": ";
            // Widens byte by byte through unsigned char: byte 0xE9 becomes 0x00E9, where a signed
            // char would be extended to a negative value.
            for (const char* p = e.what(); *p != '\0'; ++p)
                strText.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
        } catch (...) {
        }
        strText += L".\n";
        DebugOutput(strText.c_str());
    } catch (...) {
        DebugOutput(L"[ERROR] An exception left a window's handler.\n");
    }
}
}  // namespace

CFwBackend* FwGetBackend() noexcept
{
    return g_pBackend.load();
}
void FwSetBackend(CFwBackend* pBackend) noexcept
{
    g_pBackend.store(pBackend);
}

CFwWnd::~CFwWnd()
{
    CFwBackend* pBackend = FwGetBackend();
    if (m_hWnd == 0 || pBackend == nullptr)
        return;
    // A subclassed control belongs to its dialog, so it is only unbound; a window made for this
    // object is destroyed. No handler runs, since the derived part of the object is already gone.
    if (m_bSubclassed)
        pBackend->Unsubclass(m_hWnd);
    else
        pBackend->DestroyWindow(m_hWnd);
    m_hWnd = 0;
}

void CFwWnd::ShowWindow(bool bShow)
{
    if (auto* p = FwGetBackend(); p && m_hWnd)
        p->ShowWindow(m_hWnd, bShow);
}

bool CFwWnd::IsWindowVisible() const
{
    auto* p = FwGetBackend();
    return p && m_hWnd && p->IsWindowVisible(m_hWnd);
}

void CFwWnd::EnableWindow(bool bEnable)
{
    if (auto* p = FwGetBackend(); p && m_hWnd)
        p->EnableWindow(m_hWnd, bEnable);
}

bool CFwWnd::IsWindowEnabled() const
{
    auto* p = FwGetBackend();
    return p && m_hWnd && p->IsWindowEnabled(m_hWnd);
}

bool CFwWnd::IsIconic() const
{
    auto* p = FwGetBackend();
    return p && m_hWnd && p->IsIconic(m_hWnd);
}

FW_RECT CFwWnd::GetClientRect() const
{
    auto* p = FwGetBackend();
    return p && m_hWnd ? p->GetClientRect(m_hWnd) : FW_RECT{};
}

void CFwWnd::CenterWindow()
{
    if (auto* p = FwGetBackend(); p && m_hWnd)
        p->CenterWindow(m_hWnd);
}

void CFwWnd::Invalidate(bool bErase)
{
    if (auto* p = FwGetBackend(); p && m_hWnd)
        p->InvalidateRect(m_hWnd, bErase);
}

void CFwWnd::InvalidatePart(const FW_RECT& rc)
{
    // An empty rectangle is dropped here: left 10 and right 10 give width 0, and no repaint is
    // asked for.
    if (auto* p = FwGetBackend(); p && m_hWnd && rc.Width() > 0 && rc.Height() > 0)
        p->InvalidatePart(m_hWnd, rc);
}

void CFwWnd::UpdateWindow()
{
    if (auto* p = FwGetBackend(); p && m_hWnd)
        p->UpdateWindow(m_hWnd);
}

unsigned CFwWnd::SetTimer(unsigned nId, unsigned nElapse)
{
    auto* p = FwGetBackend();
    return p && m_hWnd ? p->SetTimer(m_hWnd, nId, nElapse) : 0;
}

bool CFwWnd::KillTimer(unsigned nId)
{
    auto* p = FwGetBackend();
    return p && m_hWnd && p->KillTimer(m_hWnd, nId);
}

bool CFwWnd::PostMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam)
{
    auto* p = FwGetBackend();
    return p && m_hWnd && p->PostMessage(m_hWnd, nMsg, wParam, lParam);
}

FW_LPARAM CFwWnd::SendMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam)
{
    // Calls the handler directly, without backend or queue, so it works with no window. An
    // exception passes on to the caller, unlike in FwDispatch.
    return WindowProc(nMsg, wParam, lParam);
}

FW_HWND CFwWnd::GetParent() const
{
    auto* p = FwGetBackend();
    return p && m_hWnd ? p->GetParent(m_hWnd) : 0;
}

unsigned CFwWnd::GetDlgCtrlID() const
{
    auto* p = FwGetBackend();
    return p && m_hWnd ? p->GetDlgCtrlID(m_hWnd) : 0;
}

FW_HWND CFwWnd::GetDlgItem(unsigned nId) const
{
    auto* p = FwGetBackend();
    return p && m_hWnd ? p->GetDlgItem(m_hWnd, nId) : 0;
}

bool CFwWnd::SubclassDlgItem(unsigned nId, CFwWnd& parent)
{
    auto* p = FwGetBackend();
    if (p == nullptr || m_hWnd != 0)
        return false;
    const FW_HWND hItem = parent.GetDlgItem(nId);
    // The handle is stored only after the backend has accepted the binding; a refusal leaves this
    // object without a window and free to try again.
    if (hItem == 0 || !p->Subclass(hItem, *this))
        return false;
    m_hWnd = hItem;
    m_bSubclassed = true;
    return true;
}

void CFwWnd::DestroyWindow()
{
    auto* p = FwGetBackend();
    if (p == nullptr || m_hWnd == 0)
        return;
    // Runs while m_hWnd is still valid, so a handler can stop its timers or query the window.
    OnDestroy();
    const FW_HWND hWnd = m_hWnd;
    // Cleared before the backend call, so a nested FwDestroyed or DestroyWindow on this object
    // finds no window and the end does not run twice.
    m_hWnd = 0;
    if (m_bSubclassed)
        p->Unsubclass(hWnd);
    else
        p->DestroyWindow(hWnd);
    m_bSubclassed = false;
    PostNcDestroy();  // may delete this
}

void CFwWnd::FwDestroyed()
{
    if (m_hWnd == 0)
        return;
    // The same order as in DestroyWindow, but without a backend call: the window is already being
    // destroyed there.
    OnDestroy();
    FwDetach();
    PostNcDestroy();  // may delete this
}

bool CFwWnd::PreTranslateMessage(const FW_MSG&)
{
    return false;
}

bool CFwWnd::IsDragArea(int, int) const
{
    return false;
}

bool CFwWnd::FwIsDragPoint(int x, int y) noexcept
{
    try {
        return m_hWnd != 0 && IsDragArea(x, y);
    } catch (...) {
        ReportEscaped(L"drag query");
        return false;
    }
}

FW_LPARAM CFwWnd::FwDispatch(const FW_MSG& msg) noexcept
{
    try {
        return WindowProc(msg.message, msg.wParam, msg.lParam);
    } catch (...) {
        ReportEscaped(L"message handler");
        return 0;
    }
}

bool CFwWnd::FwPaint(CFwDC& dc) noexcept
{
    try {
        return OnPaint(dc);
    } catch (...) {
        ReportEscaped(L"paint handler");
        return true;
    }
}

bool CFwWnd::FwPreTranslate(const FW_MSG& msg) noexcept
{
    // A filter may press a button (Enter), and so run any handler.
    try {
        return PreTranslateChain(msg);
    } catch (...) {
        ReportEscaped(L"input filter");
        // Counts as swallowed: after a filter has failed midway, the message goes no further.
        return true;
    }
}

bool CFwWnd::PreTranslateChain(const FW_MSG& msgIn)
{
    auto* p = FwGetBackend();
    if (p == nullptr)
        return false;
    // Every press is remembered, also one that a disabled window swallows:
    // the user gave it on the face that showed.
    FW_MSG msg = msgIn;
    // Both verdicts go into the copy, which is what the filters receive; msgIn stays as it came.
    msg.bEndsEarlierDoubleClick = FwPressMemory().Judge(msgIn, p->GetDoubleClick());
    msg.bHeldFromEarlierFace = FwPressMemory().JudgeKey(msgIn);
    // A disabled window, or a control of one, takes no input at all: not
    // even a press queued before it was disabled reaches its filters (a
    // dialog's Enter would press its default button under a pop-up).
    for (FW_HWND hWnd = msg.hwnd; hWnd != 0; hWnd = p->GetParent(hWnd)) {
        // A press on a button checks the button first, then its dialog. The dialog has control id
        // 0, so the walk stops there.
        if (!p->IsWindowEnabled(hWnd))
            return true;
        if (p->GetDlgCtrlID(hWnd) == 0)
            break;  // the top-level window; its owner's state does not count
    }
    // Each filter may destroy windows; look every hop up afresh.
    for (FW_HWND hWnd = msg.hwnd; hWnd != 0; hWnd = p->GetParent(hWnd)) {
        // Unlike the walk above, this one goes on past the top-level window to its owner. With the
        // Qt backend a handle destroyed by a filter gives no object and parent 0, which ends the
        // walk.
        if (CFwWnd* pWnd = p->FromHandle(hWnd); pWnd != nullptr && pWnd->PreTranslateMessage(msg))
            return true;
    }
    return false;
}

FW_LPARAM CFwWnd::WindowProc(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam)
{
    switch (nMsg) {
    case FW_WM_TIMER:
        OnTimer(static_cast<unsigned>(wParam));
        return 0;
    case FW_WM_COMMAND:
        return OnCommand(wParam, lParam) ? 1 : 0;
    case FW_WM_CLOSE:
        OnClose();
        return 0;
    default:
        return OnMessage(nMsg, wParam, lParam);
    }
}

bool CFwWnd::OnPaint(CFwDC&)
{
    return false;
}
void CFwWnd::OnTimer(unsigned) {}
bool CFwWnd::OnCommand(FW_WPARAM, FW_LPARAM)
{
    return false;
}
void CFwWnd::OnClose() {}
FW_LPARAM CFwWnd::OnMessage(unsigned, FW_WPARAM, FW_LPARAM)
{
    return 0;
}
void CFwWnd::OnDestroy() {}
void CFwWnd::PostNcDestroy() {}
