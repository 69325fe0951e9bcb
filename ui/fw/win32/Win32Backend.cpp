// The Win32 backend of the framework layer: real dialogs, the dialog
// manager, GDI+ drawing. Windows are plain Win32 windows; a framework
// handle is the HWND. Here: the window registry, the window procedures and
// the modal loop. Beside it: Win32Templates.cpp (dialog templates to
// bytes), Win32Paint.cpp (off-screen painting), Win32Session.cpp (the
// session and FwRunApp), Win32Probe.cpp (the probe of the window tests).
//
// Implemented
//  - Dialogs from the program's DIALOGEX resource of the template's id when
//    the program holds one, otherwise from a DLGTEMPLATEEX built from the
//    portable template (test programs without the resources); created with
//    CreateDialogIndirectParamW, hidden (WS_VISIBLE taken out of the copy).
//  - Our own modal loop (RunModalLoop): every key and mouse message for a
//    framework window goes first to FwPreTranslate (the addressed window,
//    then its parents and owners), then to IsDialogMessage of its dialog,
//    then to TranslateMessage and DispatchMessage. The portable dialog
//    disables the owner around it. The same handling serves modeless
//    dialogs, the loop of FwRunApp and the probe's pumps
//    (Win32ProcessMessage).
//  - Push buttons bound to a CFwWnd are subclassed (SetWindowSubclass) and
//    painted by CFwWnd::FwPaint with GDI+ without flicker, composed with
//    their dialog off screen (Win32Paint.h); the standard button's own
//    drawing outside WM_PAINT is held back for them.
//  - SetTimer/KillTimer on the window; PostMessageW from any thread.
//  - WM_SETICON with icon resource 128 (big and small sizes), or the
//    system's default application icon when the program has none; the
//    window text for the task bar (never painted: no caption).
//  - The task bar's and the window menu's Close (WM_SYSCOMMAND SC_CLOSE,
//    the templates carry WS_SYSMENU) go to the window in front that the
//    main window owns (CFwBackend::CloseTarget), as Alt+F4 would.
//  - Per-monitor DPI (the manifest asks for per-monitor v2): on
//    WM_DPICHANGED a window takes the suggested rectangle, its controls
//    keep their places in proportion and it is painted anew at its size.
//  - A window larger than its screen's work area is scaled down to fit it
//    (FwFitScale), at creation and on a new scale.
//  - Dragged by its picture: WM_NCHITTEST answers HTCAPTION anywhere on a
//    window's own client area, so the system moves it; buttons stay
//    buttons.
//  - The default look through DM_SETDEFID; a close request to a disabled
//    window is dropped.
//  - What the portable placement and activation (ui/fw/FwPlacement.cpp)
//    asks for: the monitor's work area, SetWindowPos, the foreground and
//    active window.
//  - The session (Win32Session.cpp): InitCommonControlsEx, GDI+ with its
//    notification hook (resources/win32/GdiplusSession).
//  - Screen readers (Win32Accessible.cpp): each window answers WM_GETOBJECT
//    with its own IAccessible (name, description, the pop-up's progress, a
//    status as a live region); a new face is told by the dialog's own
//    focus (SetWindowFocus: WM_SETFOCUS kept from the dialog manager).
//
// Emulated
//  - RaiseWindow does nothing: activation brings a window to the top with
//    its owner and the windows it owns, which Win32 keeps above it.
//  - DM_SETDEFID is sent to the dialog manager for the look, but Enter never
//    reaches it: the portable dialog presses the default button itself.
//  - Windows owned by a window that is destroyed go with it (Win32's rule):
//    on their WM_NCDESTROY their objects' end runs (OnDestroy,
//    PostNcDestroy) as it would through DestroyWindow. No object keeps the
//    handle of a window that is gone: the system hands the value out again.
//
// Missing
//  - Control kinds other than push buttons; menus; captions (the wizard's
//    templates have none).

#include "ui/fw/win32/Win32Backend.h"

#include <commctrl.h>

#include <string>
#include <map>

#include "base/BasePlatform.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwWnd.h"
#include "ui/fw/win32/Win32Accessible.h"
#include "ui/fw/win32/Win32Paint.h"
#include "ui/fw/win32/Win32Templates.h"

namespace {

constexpr UINT_PTR SUBCLASS_ID = 0x51;  // ours among a control's subclasses

// What the backend knows of one framework window.
struct SWindow {
    CFwWnd* pWnd = nullptr;  // receives the messages; null when none
    bool bTopLevel = false;
    unsigned long long nSeq = 0;  // creation order
    bool bEndModal = false;
    bool bFocusItself = false;  // a dialog that keeps the focus itself (SetWindowFocus)
};

bool IsInputMessage(UINT nMsg)
{
    return (nMsg >= WM_KEYFIRST && nMsg <= WM_KEYLAST) || (nMsg >= WM_MOUSEFIRST && nMsg <= WM_MOUSELAST) ||
           (nMsg >= WM_NCMOUSEMOVE && nMsg <= WM_NCXBUTTONDBLCLK);
}

INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ButtonSubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, UINT_PTR nId, DWORD_PTR);

}  // namespace

class CWin32Backend final : public CFwBackend {
public:
    CWin32Backend() = default;
    ~CWin32Backend() override
    {
        // Windows still left: destroyed without calling back.
        std::vector<HWND> arrTop;
        for (const auto& [hWnd, window] : m_mapWindows) {
            if (window.bTopLevel)
                arrTop.push_back(hWnd);
            if (window.pWnd != nullptr)
                window.pWnd->FwDetach();
        }
        m_mapWindows.clear();
        for (HWND hWnd : arrTop)
            if (IsWindow(hWnd))
                ::DestroyWindow(hWnd);
        m_painter.ForgetAll();
    }
    CWin32Backend(const CWin32Backend&) = delete;
    CWin32Backend& operator=(const CWin32Backend&) = delete;

    SWindow* Find(HWND hWnd)
    {
        auto it = m_mapWindows.find(hWnd);
        return it == m_mapWindows.end() ? nullptr : &it->second;
    }
    void Bind(HWND hWnd, CFwWnd& wnd, bool bTopLevel)
    {
        m_mapWindows[hWnd] = SWindow{&wnd, bTopLevel, ++m_nSeq, false};
    }
    void Forget(HWND hWnd)
    {
        m_mapWindows.erase(hWnd);
        m_painter.Forget(hWnd);
    }
    // WM_NCDESTROY: a window the backend still knows was destroyed by the
    // system, not through DestroyWindow (which forgets first).
    void Destroyed(HWND hWnd)
    {
        SWindow* p = Find(hWnd);
        CFwWnd* pWnd = p != nullptr ? p->pWnd : nullptr;
        Forget(hWnd);
        if (pWnd != nullptr)
            pWnd->FwDestroyed();  // may delete it
    }
    FW_LPARAM Dispatch(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr || p->pWnd == nullptr)
            return 0;
        return p->pWnd->FwDispatch(
            FW_MSG{Win32Handle(hWnd), nMsg, static_cast<FW_WPARAM>(wParam), static_cast<FW_LPARAM>(lParam)});
    }

    CWin32Painter& Painter() noexcept { return m_painter; }
    void ProcessMessage(MSG& msg);

    FW_HWND CreateDialogWindow(CFwWnd& wnd, const FW_DIALOG_TEMPLATE& tpl, FW_HWND hOwner) override;
    void DestroyWindow(FW_HWND hWnd) override;
    FW_HWND GetDlgItem(FW_HWND hDlg, unsigned nId) override
    {
        HWND h = Hwnd(hDlg);
        return h != nullptr ? Win32Handle(::GetDlgItem(h, static_cast<int>(nId))) : 0;
    }
    unsigned GetDlgCtrlID(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        return h != nullptr && IsControl(h) ? static_cast<unsigned>(::GetDlgCtrlID(h)) : 0;
    }
    FW_HWND GetParent(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr)
            return 0;
        return Win32Handle(IsControl(h) ? GetAncestor(h, GA_PARENT) : GetWindow(h, GW_OWNER));
    }
    CFwWnd* FromHandle(FW_HWND hWnd) override
    {
        SWindow* p = Find(Win32Hwnd(hWnd));
        return p ? p->pWnd : nullptr;
    }
    bool Subclass(FW_HWND hWnd, CFwWnd& wnd) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr || Find(h) != nullptr)
            return false;
        if (!SetWindowSubclass(h, ButtonSubclassProc, SUBCLASS_ID, 0))
            return false;
        Bind(h, wnd, false);
        InvalidateRect(hWnd, false);
        return true;
    }
    void Unsubclass(FW_HWND hWnd) override
    {
        HWND h = Win32Hwnd(hWnd);
        SWindow* p = Find(h);
        if (p == nullptr || p->bTopLevel)
            return;
        Forget(h);
        if (IsWindow(h)) {
            RemoveWindowSubclass(h, ButtonSubclassProc, SUBCLASS_ID);
            ::InvalidateRect(h, nullptr, TRUE);
        }
    }
    void ShowWindow(FW_HWND hWnd, bool bShow) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr)
            return;
        // Top-level windows are activated by Activate only.
        ::ShowWindow(h, !bShow ? SW_HIDE : IsControl(h) ? SW_SHOW : SW_SHOWNA);
    }
    bool IsWindowVisible(FW_HWND hWnd) override { return ::IsWindowVisible(Hwnd(hWnd)) != FALSE; }
    void EnableWindow(FW_HWND hWnd, bool bEnable) override
    {
        if (HWND h = Hwnd(hWnd))
            ::EnableWindow(h, bEnable ? TRUE : FALSE);
    }
    bool IsWindowEnabled(FW_HWND hWnd) override { return ::IsWindowEnabled(Hwnd(hWnd)) != FALSE; }
    bool IsIconic(FW_HWND hWnd) override { return ::IsIconic(Hwnd(hWnd)) != FALSE; }
    FW_RECT GetClientRect(FW_HWND hWnd) override
    {
        RECT rc{};
        return ::GetClientRect(Hwnd(hWnd), &rc) ? Rect(rc) : FW_RECT{};
    }
    FW_RECT GetWindowRect(FW_HWND hWnd) override
    {
        RECT rc{};
        return ::GetWindowRect(Hwnd(hWnd), &rc) ? Rect(rc) : FW_RECT{};
    }
    FW_RECT GetWorkArea(FW_HWND hWnd) override
    {
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        return GetMonitorInfoW(MonitorFromWindow(Hwnd(hWnd), MONITOR_DEFAULTTOPRIMARY), &mi) ? Rect(mi.rcWork)
                                                                                             : FW_RECT{};
    }
    void MoveWindow(FW_HWND hWnd, int x, int y) override
    {
        HWND h = Hwnd(hWnd);
        if (h != nullptr && !IsControl(h))
            SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::vector<FW_HWND> GetTopLevels() override
    {
        std::map<unsigned long long, FW_HWND> mapBySeq;
        for (const auto& [hWnd, window] : m_mapWindows)
            if (window.bTopLevel)
                mapBySeq.emplace(window.nSeq, Win32Handle(hWnd));
        std::vector<FW_HWND> list;
        for (const auto& [nSeq, hWnd] : mapBySeq)
            list.push_back(hWnd);
        return list;
    }
    // Activation raises: the system keeps owned windows above their owner.
    void RaiseWindow(FW_HWND) override {}
    void SetActiveWindow(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr || !::IsWindowVisible(h) || IsControl(h))
            return;
        SetForegroundWindow(h);
        ::SetActiveWindow(h);
    }
    void InvalidateRect(FW_HWND hWnd, bool bErase) override
    {
        if (HWND h = Hwnd(hWnd))
            ::InvalidateRect(h, nullptr, bErase ? TRUE : FALSE);
    }
    void InvalidatePart(FW_HWND hWnd, const FW_RECT& rc) override
    {
        if (HWND h = Hwnd(hWnd)) {
            const RECT rcPart{rc.left, rc.top, rc.right, rc.bottom};
            ::InvalidateRect(h, &rcPart, FALSE);
        }
    }
    void UpdateWindow(FW_HWND hWnd) override
    {
        if (HWND h = Hwnd(hWnd))
            ::UpdateWindow(h);
    }
    void SetAccessibleText(FW_HWND hWnd, const std::wstring& strName, const std::wstring& strDescription) override
    {
        Win32SetAccessibleText(Hwnd(hWnd), strName, strDescription);
    }
    void SetAccessibleProgress(FW_HWND hDlg, const FW_RECT& rc, int nPercent) override
    {
        Win32SetAccessibleProgress(Hwnd(hDlg), RECT{rc.left, rc.top, rc.right, rc.bottom}, nPercent);
    }
    void SetWindowFocus(FW_HWND hDlg) override
    {
        HWND h = Hwnd(hDlg);
        SWindow* p = h != nullptr ? Find(h) : nullptr;
        if (p == nullptr || !p->bTopLevel)
            return;
        p->bFocusItself = true;
        Win32SetWindowFocus(h);
    }
    void AnnounceStatus(FW_HWND hDlg, const std::wstring& strText) override
    {
        Win32AnnounceStatus(Hwnd(hDlg), strText);
    }
    void SetDefaultLook(FW_HWND hButton, bool bDefault) override
    {
        HWND h = Hwnd(hButton);
        if (h == nullptr)
            return;
        HWND hDlg = GetAncestor(h, GA_PARENT);
        if (bDefault && hDlg != nullptr) {
            // The dialog manager moves the look from the old default.
            SendMessageW(hDlg, DM_SETDEFID, static_cast<WPARAM>(::GetDlgCtrlID(h)), 0);
            return;
        }
        if (!bDefault && FwIsDefPushButton(static_cast<std::uint32_t>(GetWindowLongW(h, GWL_STYLE))))
            SendMessageW(h, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    void SetFocus(FW_HWND hCtrl) override
    {
        HWND h = Hwnd(hCtrl);
        if (h == nullptr || !IsControl(h))
            return;
        // Through the dialog manager, which remembers it for the next
        // activation and moves the default look with it.
        if (HWND hDlg = GetAncestor(h, GA_PARENT)) {
            if (SWindow* p = Find(hDlg))
                p->bFocusItself = false;
            SendMessageW(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(h), TRUE);
        }
    }
    FW_HWND GetFocus() override
    {
        // No focused control: keys go to the active window.
        HWND h = ::GetFocus();
        if (h == nullptr)
            h = GetActiveWindow();
        return h != nullptr && Find(GetAncestor(h, GA_ROOT)) != nullptr ? Win32Handle(h) : 0;
    }
    bool IsShiftDown() override { return GetKeyState(VK_SHIFT) < 0; }
    FW_DOUBLE_CLICK GetDoubleClick() override
    {
        return FW_DOUBLE_CLICK{GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK),
                               GetSystemMetrics(SM_CYDOUBLECLK)};
    }
    // Input messages carry GetMessageTime's clock.
    std::uint32_t GetInputTime() override { return static_cast<std::uint32_t>(GetTickCount()); }
    void SetAppIcon(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr)
            return;
        const HICON hBig = Win32AppIcon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
        const HICON hSmall = Win32AppIcon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
        SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hBig));
        SendMessageW(h, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hSmall));
    }
    void SetWindowTitle(FW_HWND hWnd, const std::wstring& strTitle) override
    {
        if (HWND h = Hwnd(hWnd); h != nullptr && !IsControl(h))
            SetWindowTextW(h, strTitle.c_str());
    }
    int GetIconSize() override { return GetSystemMetrics(SM_CXICON); }
    void SetWaitCursor(bool bWait) override
    {
        // The UI thread handles no WM_SETCURSOR while it works, so the
        // cursor stays until it is given back.
        if (bWait) {
            if (m_nWaitCursor++ == 0)
                m_hCursorBeforeWait = ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        } else if (m_nWaitCursor > 0 && --m_nWaitCursor == 0) {
            ::SetCursor(m_hCursorBeforeWait);
        }
    }
    unsigned SetTimer(FW_HWND hWnd, unsigned nId, unsigned nElapse) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr || nId == 0)
            return 0;
        return ::SetTimer(h, nId, nElapse, nullptr) != 0 ? nId : 0;
    }
    bool KillTimer(FW_HWND hWnd, unsigned nId) override
    {
        HWND h = Hwnd(hWnd);
        return h != nullptr && ::KillTimer(h, nId);
    }
    bool PostMessage(FW_HWND hWnd, unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) override
    {
        // Any thread: the system's queue is thread-safe, and a message for
        // a window that is gone is refused or dropped with it.
        return hWnd != 0 &&
               ::PostMessageW(Win32Hwnd(hWnd), nMsg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != 0;
    }
    void RunModalLoop(FW_HWND hWnd) override;
    void EndModalLoop(FW_HWND hWnd) override
    {
        HWND h = Win32Hwnd(hWnd);
        if (SWindow* p = Find(h)) {
            p->bEndModal = true;
            ::PostMessageW(h, WM_NULL, 0, 0);  // wakes the loop
        }
    }

private:
    // The live window of a handle, or null.
    static HWND Hwnd(FW_HWND hWnd)
    {
        HWND h = Win32Hwnd(hWnd);
        return h != nullptr && IsWindow(h) ? h : nullptr;
    }
    static bool IsControl(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) != 0; }
    static FW_RECT Rect(const RECT& rc) { return FW_RECT{rc.left, rc.top, rc.right, rc.bottom}; }

    std::map<HWND, SWindow> m_mapWindows;
    CWin32Painter m_painter{*this};
    unsigned long long m_nSeq = 0;
    int m_nWaitCursor = 0;                  // SetWaitCursor(true) calls not given back
    HCURSOR m_hCursorBeforeWait = nullptr;  // shown before the first of them
};

namespace {

CWin32Backend* Backend()
{
    return static_cast<CWin32Backend*>(FwGetBackend());
}

constexpr UINT MSG_DPICHANGED = 0x02E0;  // WM_DPICHANGED

// Gives a top-level window a new rectangle (screen coordinates) and its
// controls the same places in proportion; the next paint draws the
// pictures at the new size.
void Relayout(HWND hWnd, const RECT& rcNewWindow)
{
    RECT rcOld{};
    ::GetClientRect(hWnd, &rcOld);
    SetWindowPos(hWnd, nullptr, rcNewWindow.left, rcNewWindow.top, rcNewWindow.right - rcNewWindow.left,
                 rcNewWindow.bottom - rcNewWindow.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rcNew{};
    ::GetClientRect(hWnd, &rcNew);
    if (rcOld.right > 0 && rcOld.bottom > 0) {
        const auto scale = [](LONG n, LONG nNew, LONG nOld) { return MulDiv(n, nNew, nOld); };
        for (HWND hChild = GetWindow(hWnd, GW_CHILD); hChild != nullptr; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
            RECT rc{};
            ::GetWindowRect(hChild, &rc);
            MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT*>(&rc), 2);
            const int x = scale(rc.left, rcNew.right, rcOld.right);
            const int y = scale(rc.top, rcNew.bottom, rcOld.bottom);
            SetWindowPos(hChild, nullptr, x, y, scale(rc.right, rcNew.right, rcOld.right) - x,
                         scale(rc.bottom, rcNew.bottom, rcOld.bottom) - y, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    ::InvalidateRect(hWnd, nullptr, FALSE);
}

// A window larger than the work area of its screen shrinks to fit it, the
// pictures' aspect kept (FwFitScale); its top-left corner stays.
void FitToWorkArea(CFwBackend& backend, HWND hWnd)
{
    RECT rc{};
    ::GetWindowRect(hWnd, &rc);
    const double dScale = FwFitScale(rc.right - rc.left, rc.bottom - rc.top, backend.GetWorkArea(Win32Handle(hWnd)));
    if (dScale >= 1.0)
        return;
    const FW_RECT rcSize = FwScaleRect(FW_RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top}, dScale);
    Relayout(hWnd, RECT{rc.left, rc.top, rc.left + rcSize.Width(), rc.top + rcSize.Height()});
}

// The window moved to a screen of another scale (per-monitor awareness: the
// system scales nothing itself): it takes the rectangle the system
// suggests, fitted to that screen's work area.
void TakeNewScale(CFwBackend& backend, HWND hWnd, const RECT& rcSuggested)
{
    Relayout(hWnd, rcSuggested);
    FitToWorkArea(backend, hWnd);
}

// The window is dragged by its picture: anywhere on its own client area
// (not on a shown button, even a disabled one) counts as its caption.
LRESULT HitTest(HWND hWnd, LPARAM lParam)
{
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(hWnd, &pt);
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    if (!PtInRect(&rc, pt))
        return HTNOWHERE;
    const HWND hChild = ChildWindowFromPointEx(hWnd, pt, CWP_SKIPINVISIBLE);
    return hChild == nullptr || hChild == hWnd ? HTCAPTION : HTCLIENT;
}

INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWin32Backend* pBackend = Backend();
    if (pBackend == nullptr)
        return FALSE;
    if (nMsg == WM_INITDIALOG) {
        if (auto* pWnd = reinterpret_cast<CFwWnd*>(lParam)) {
            pBackend->Bind(hWnd, *pWnd, true);
            pWnd->FwAttach(Win32Handle(hWnd));
        }
        return TRUE;  // the dialog manager focuses the first control
    }
    SWindow* p = pBackend->Find(hWnd);
    if (p == nullptr)
        return FALSE;
    switch (nMsg) {
    case WM_ERASEBKGND:
        // The paint fills the background off screen.
        SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, 1);
        return TRUE;
    case WM_PAINT:
        pBackend->Painter().PaintDialog(hWnd);
        return TRUE;
    case WM_PRINTCLIENT:
        pBackend->Painter().PrintDialog(hWnd, reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_TIMER:
    case WM_COMMAND:
        pBackend->Dispatch(hWnd, nMsg, wParam, lParam);
        return TRUE;
    case MSG_DPICHANGED:
        if (lParam != 0)
            TakeNewScale(*pBackend, hWnd, *reinterpret_cast<const RECT*>(lParam));
        SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_NCHITTEST:
        SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, HitTest(hWnd, lParam));
        return TRUE;
    case WM_SYSCOMMAND:
        // The task bar's and the window menu's Close ask the main window,
        // even while a pop-up or the title is in front of it: that one is
        // asked instead, as Alt+F4 would ask it.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            const HWND hTarget = Win32Hwnd(pBackend->CloseTarget(Win32Handle(hWnd)));
            if (hTarget != hWnd && hTarget != nullptr) {
                PostMessageW(hTarget, WM_SYSCOMMAND, SC_CLOSE, lParam);
                SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, 0);
                return TRUE;
            }
        }
        return FALSE;
    case WM_CLOSE:
        // A disabled window takes no close request, as it takes no input.
        if (IsWindowEnabled(hWnd))
            pBackend->Dispatch(hWnd, FW_WM_CLOSE, 0, 0);
        return TRUE;
    case WM_GETOBJECT:
        if (const LRESULT lObject = Win32AccessibleGetObject(hWnd, wParam, lParam)) {
            SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lObject);
            return TRUE;
        }
        return FALSE;
    case WM_SETFOCUS:
        // The dialog manager would hand the focus on to a control.
        return p->bFocusItself ? TRUE : FALSE;
    case WM_NCDESTROY:
        // Destroyed by Win32 itself (with its owner).
        Win32AccessibleForget(hWnd);
        pBackend->Destroyed(hWnd);
        return FALSE;
    default:
        break;
    }
    if (nMsg >= WM_APP && nMsg <= 0xBFFF) {
        SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, static_cast<LONG_PTR>(pBackend->Dispatch(hWnd, nMsg, wParam, lParam)));
        return TRUE;
    }
    return FALSE;
}

LRESULT CALLBACK ButtonSubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    CWin32Backend* pBackend = Backend();
    SWindow* p = pBackend != nullptr ? pBackend->Find(hWnd) : nullptr;
    if (p == nullptr || nMsg == WM_NCDESTROY) {
        RemoveWindowSubclass(hWnd, ButtonSubclassProc, SUBCLASS_ID);
        if (nMsg == WM_NCDESTROY)
            Win32AccessibleForget(hWnd);
        if (pBackend != nullptr && nMsg == WM_NCDESTROY)
            pBackend->Destroyed(hWnd);
        return DefSubclassProc(hWnd, nMsg, wParam, lParam);
    }
    switch (nMsg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        return pBackend->Painter().PaintControl(hWnd, nMsg, wParam, lParam);
    case WM_TIMER:
        pBackend->Dispatch(hWnd, nMsg, wParam, lParam);
        return 0;
    case WM_GETOBJECT:
        if (const LRESULT lObject = Win32AccessibleGetObject(hWnd, wParam, lParam))
            return lObject;
        break;
    default:
        break;
    }
    if (nMsg >= WM_APP && nMsg <= 0xBFFF)
        return static_cast<LRESULT>(pBackend->Dispatch(hWnd, nMsg, wParam, lParam));
    if (CWin32Painter::IsButtonDrawTrigger(nMsg) && ::IsWindowVisible(hWnd))
        return CWin32Painter::ChangeButtonUnseen(hWnd, nMsg, wParam, lParam);
    return DefSubclassProc(hWnd, nMsg, wParam, lParam);
}

}  // namespace

FW_HWND CWin32Backend::CreateDialogWindow(CFwWnd& wnd, const FW_DIALOG_TEMPLATE& tpl, FW_HWND hOwner)
{
    // The program's resource when it has one, else the portable table.
    std::vector<WORD> arrTemplate = Win32LoadTemplate(nullptr, tpl.nId);
    if (arrTemplate.empty())
        arrTemplate = Win32BuildTemplate(tpl);
    // Created hidden: the portable dialog shows it after OnInitDialog.
    DWORD* pdwStyle = Win32TemplateStyle(arrTemplate);
    *pdwStyle &= ~static_cast<DWORD>(WS_VISIBLE);

    HWND hWnd =
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(arrTemplate.data()),
                                   Win32Hwnd(hOwner), DialogProc, reinterpret_cast<LPARAM>(&wnd));
    if (hWnd == nullptr) {
        DebugOutput((L"Win32 backend: dialog " + std::to_wstring(tpl.nId) + L" could not be created (error " +
                     std::to_wstring(GetLastError()) + L").\n")
                        .c_str());
        return 0;
    }
    // A screen too small for it (1366 x 768 at 200 %): scaled down to fit.
    FitToWorkArea(*this, hWnd);
    return Win32Handle(hWnd);
}

void CWin32Backend::DestroyWindow(FW_HWND hWnd)
{
    HWND h = Win32Hwnd(hWnd);
    // No call back into the objects: the dialog and its controls are
    // forgotten before the window goes, and the controls' objects let go of
    // their handles. Windows it owns go with it and reach their objects'
    // end (Destroyed).
    for (auto it = m_mapWindows.begin(); it != m_mapWindows.end();) {
        if (it->first == h || (IsWindow(it->first) && IsChild(h, it->first))) {
            if (it->second.pWnd != nullptr)
                it->second.pWnd->FwDetach();
            it = m_mapWindows.erase(it);
        } else {
            ++it;
        }
    }
    m_painter.Forget(h);
    if (IsWindow(h))
        ::DestroyWindow(h);
}

void CWin32Backend::ProcessMessage(MSG& msg)
{
    HWND hRoot = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (hRoot != nullptr && Find(hRoot) != nullptr) {
        // Input meets the framework's filters first (which also keep it
        // from disabled windows, even when it was queued by hand), then the
        // dialog manager.
        if (IsInputMessage(msg.message)) {
            // With no focused control Windows delivers every key to the
            // active window as a system key; without Alt it is a plain one.
            const bool bPlainKey = msg.message == WM_SYSKEYDOWN && (msg.lParam & (LPARAM{1} << 29)) == 0;
            FW_MSG fwMsg{Win32Handle(msg.hwnd), bPlainKey ? FW_WM_KEYDOWN : msg.message,
                         static_cast<FW_WPARAM>(msg.wParam), static_cast<FW_LPARAM>(msg.lParam)};
            fwMsg.time = static_cast<std::uint32_t>(msg.time);
            if (FwPressButton(msg.message) != 0) {
                // Where the press is (not where the pointer is now): frame
                // messages carry screen coordinates, the others client ones.
                POINT pt{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
                if (msg.message >= WM_MOUSEFIRST)
                    ClientToScreen(msg.hwnd, &pt);
                fwMsg.xScreen = pt.x;
                fwMsg.yScreen = pt.y;
            }
            if (CFwWnd::FwPreTranslate(fwMsg))
                return;
            // A filter may have destroyed the window.
            if (!IsWindow(hRoot))
                return;
        }
        if (IsDialogMessageW(hRoot, &msg))
            return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void CWin32Backend::RunModalLoop(FW_HWND hWnd)
{
    HWND h = Win32Hwnd(hWnd);
    SWindow* p = Find(h);
    if (p == nullptr)
        return;
    p->bEndModal = false;
    for (;;) {
        p = Find(h);
        if (p == nullptr || p->bEndModal)
            break;
        MSG msg{};
        const BOOL bGot = GetMessageW(&msg, nullptr, 0, 0);
        if (bGot == -1)
            break;
        if (bGot == 0) {
            // Leave the quit request for the loop outside.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        ProcessMessage(msg);
    }
    if (SWindow* pAfter = Find(h))
        pAfter->bEndModal = false;
}

void Win32ProcessMessage(MSG& msg)
{
    if (CWin32Backend* pBackend = Backend()) {
        pBackend->ProcessMessage(msg);
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

std::unique_ptr<CFwBackend> Win32CreateBackend()
{
    return std::make_unique<CWin32Backend>();
}
