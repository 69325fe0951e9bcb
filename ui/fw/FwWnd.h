#pragma once
// CFwWnd: the portable face of one native window.
//
// A CFwWnd holds a handle issued by the backend and forwards every window
// operation to it; with no window (or no backend) the operations do
// nothing and the queries give false, 0 or an empty rectangle, so window
// logic can run and be tested without a window system.
//
// Messages arrive from the backend through FwDispatch (on the UI thread)
// and are routed to the virtual handlers below. Input (key-down,
// system-key-down, mouse-button-down in the client area and on the frame)
// first passes FwPreTranslate, which offers it to PreTranslateMessage of
// the addressed window and then of each parent or owner in turn; the first
// that returns true swallows it. Input addressed to a disabled top-level
// window, or to a control of one, is swallowed before any filter sees it:
// a window whose pop-up runs takes no key or click of any kind.

#include "ui/fw/FwBackend.h"
#include "ui/fw/FwDefs.h"

class CFwWnd {
public:
    CFwWnd() noexcept = default;
    // Destroys a window created for this object (without calling its
    // handlers) or gives a subclassed control back to its default handling.
    virtual ~CFwWnd();
    CFwWnd(const CFwWnd&) = delete;
    CFwWnd& operator=(const CFwWnd&) = delete;

    FW_HWND GetSafeHwnd() const noexcept { return m_hWnd; }

    void ShowWindow(bool bShow);
    bool IsWindowVisible() const;
    void EnableWindow(bool bEnable);
    bool IsWindowEnabled() const;
    bool IsIconic() const;
    FW_RECT GetClientRect() const;
    void CenterWindow();
    void Invalidate(bool bErase = true);
    // Only rc of the client area, without erasing.
    void InvalidatePart(const FW_RECT& rc);
    void UpdateWindow();
    unsigned SetTimer(unsigned nId, unsigned nElapse);
    bool KillTimer(unsigned nId);
    // Thread-safe: queues the message for this window.
    bool PostMessage(unsigned nMsg, FW_WPARAM wParam = 0, FW_LPARAM lParam = 0);
    // Handles the message now, on the calling (UI) thread.
    FW_LPARAM SendMessage(unsigned nMsg, FW_WPARAM wParam = 0, FW_LPARAM lParam = 0);
    FW_HWND GetParent() const;
    unsigned GetDlgCtrlID() const;
    FW_HWND GetDlgItem(unsigned nId) const;
    // Binds this object to the control nId of pParent's window: its messages
    // and its painting come here from now on. False when there is no such
    // control or this object already has a window.
    bool SubclassDlgItem(unsigned nId, CFwWnd& parent);
    // Calls OnDestroy, destroys the window, then calls PostNcDestroy (which
    // may delete the object). Nothing when there is no window.
    void DestroyWindow();

    // Message filter, before dispatch. True swallows the message.
    virtual bool PreTranslateMessage(const FW_MSG& msg);
    // Whether x, y (client pixels) is where the window can be dragged by;
    // false (the default): nowhere.
    virtual bool IsDragArea(int x, int y) const;

    // Backend entry points. An exception that leaves a handler stops here,
    // with a debugger line: through the window system's loop it would end
    // the process, in the middle of a transfer too. The message then
    // counts as handled (0) and the paint as done.
    FW_LPARAM FwDispatch(const FW_MSG& msg) noexcept;
    // Paint request; false lets the window system paint the window itself.
    bool FwPaint(CFwDC& dc) noexcept;
    // Offers an input message to the filters of its window and of that
    // window's parents and owners; true when one swallowed it.
    static bool FwPreTranslate(const FW_MSG& msg) noexcept;
    // The backend has bound a freshly created window to this object.
    void FwAttach(FW_HWND hWnd) noexcept { m_hWnd = hWnd; }
    // The window went with its dialog, which was destroyed through the
    // backend: the object only lets go of the handle, which the window
    // system may give to another window.
    void FwDetach() noexcept
    {
        m_hWnd = 0;
        m_bSubclassed = false;
    }
    // Whether a left-button press at x, y (client pixels) of this top-level
    // window moves the window, as a caption would: the window system then
    // drags it with the pointer (Qt: QWindow::startSystemMove; Win32: the
    // window's WM_NCHITTEST answers HTCAPTION there). Asked for presses
    // that no filter swallowed. A dialog answers true on its picture, off
    // its shown controls (IsDragArea).
    bool FwIsDragPoint(int x, int y) noexcept;
    // The window system destroyed the window by itself (a window owned by
    // one that was destroyed goes with it): the object's end runs as in
    // DestroyWindow (OnDestroy, then PostNcDestroy, which may delete it)
    // and it holds no handle afterwards.
    void FwDestroyed();

protected:
    static bool PreTranslateChain(const FW_MSG& msg);
    virtual FW_LPARAM WindowProc(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam);
    // Draws the window; false (the default) lets the window system do it.
    virtual bool OnPaint(CFwDC& dc);
    virtual void OnTimer(unsigned nIdEvent);
    // WM_COMMAND; true when handled.
    virtual bool OnCommand(FW_WPARAM wParam, FW_LPARAM lParam);
    // The window system asks the window to close.
    virtual void OnClose();
    // Any other message (private messages among them).
    virtual FW_LPARAM OnMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam);
    // The window is about to be destroyed.
    virtual void OnDestroy();
    // The window is gone; the object may delete itself here.
    virtual void PostNcDestroy();

    FW_HWND m_hWnd = 0;
    bool m_bSubclassed = false;
};
