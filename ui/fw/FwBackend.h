#pragma once
// The contract between the portable framework classes and a window-system
// backend. The portable classes (CFwWnd, CFwDialog, CFwButton) hold only
// FW_HWND handles and reach the window system through the one installed
// backend; a backend creates native windows from templates, delivers their
// messages to the owning CFwWnd (CFwWnd::FwDispatch, CFwWnd::FwPaint,
// CFwWnd::FwPreTranslate) and draws CBitmaps. Backends: ui/fw/qt (Qt
// Widgets, Linux) and ui/fw/win32 (Win32, Windows).
//
// Every operation runs on the UI thread, except PostMessage. Operations on
// handle 0 or on a handle that was destroyed do nothing and return false,
// 0 or an empty rectangle.
//
// What every backend guarantees besides the operations below:
// - Windows are created hidden, whatever the template's WS_VISIBLE says;
//   the portable dialog shows them once OnInitDialog has run. Controls are
//   created shown or hidden as their own styles say.
// - Every input message (key-down, system-key-down, mouse-button-down in
//   the client area and on the frame) addressed to a framework window or
//   one of its controls is offered to CFwWnd::FwPreTranslate before any
//   handling of the window system's own: before the dialog manager's
//   keyboard handling (Win32: IsDialogMessage), before focus moves and
//   before a button reacts. Enter and Escape therefore reach the portable
//   filters first; what those swallow never reaches the window system.
// - Messages reach the bound CFwWnd through FwDispatch: FW_WM_TIMER of its
//   own timers, FW_WM_COMMAND from its controls, FW_WM_CLOSE, and every
//   message posted with PostMessage. A close request (FW_WM_CLOSE) to a
//   disabled window is dropped: a disabled window takes no input.
// - Painting: a window bound to a CFwWnd is painted by FwPaint into an
//   off-screen surface that starts as the window's background (for a
//   control: what its dialog painted beneath it), then put on the screen
//   at once; nothing is erased on the screen first, so nothing flickers.
// - CBitmaps drawn by the backend are the platform's (resources/<platform>/
//   BitmapImpl.h); every one must be gone before the program's entry ends
//   the graphics session.
//
// The program's entry (FwRunApp in FwApp.h) owns the window system's
// session: on Win32 it initialises the common controls, starts GDI+ (with
// its notification hook) and installs the backend before InitInstance, and
// after InitInstance (and the message loop, if it asked for one) removes
// the backend and shuts GDI+ down. A Windows program's wWinMain only calls
// FwRunApp(__argc, __argv); programs and tests that drive windows
// themselves hold a CFwSession (ui/fw/FwProbe.h) instead.

#include <memory>

#include "resources/Bitmap.h"
#include "ui/fw/FwDefs.h"
#include "ui/fw/FwTemplate.h"

class CFwWnd;

// A drawing surface: a window during its paint, or an off-screen bitmap.
class CFwDC {
public:
    virtual ~CFwDC() = default;
    // Draws the whole bitmap scaled into rc (aspect not kept). An empty
    // bitmap draws nothing.
    virtual void DrawBitmap(const CBitmap& bitmap, const FW_RECT& rc) = 0;
    // Fills rc with the window's own background colour.
    virtual void EraseBackground(const FW_RECT& rc) = 0;
    // Draws the application icon with its top-left corner at x, y, in the
    // size FwGetBackend()->GetIconSize() gives.
    virtual void DrawAppIcon(int x, int y) = 0;
};

class CFwBackend {
public:
    virtual ~CFwBackend() = default;

    // Creates the window of a dialog (tpl) owned by hOwner (0: none),
    // hidden and with its controls; binds it to wnd, which from now on
    // receives its messages. Children are created visible or hidden as
    // their template styles say. 0 when it cannot be created.
    virtual FW_HWND CreateDialogWindow(CFwWnd& wnd, const FW_DIALOG_TEMPLATE& tpl, FW_HWND hOwner) = 0;
    // Destroys the window, its children and its timers; drops its posted
    // messages. Does not call back into the CFwWnd.
    virtual void DestroyWindow(FW_HWND hWnd) = 0;
    // The control of the dialog with that id, or 0.
    virtual FW_HWND GetDlgItem(FW_HWND hDlg, unsigned nId) = 0;
    // The id a control was created with (0 for a top-level window).
    virtual unsigned GetDlgCtrlID(FW_HWND hWnd) = 0;
    // The parent of a control, or the owner of a top-level window; 0 if none.
    virtual FW_HWND GetParent(FW_HWND hWnd) = 0;
    // The framework object bound to a window (created for it or subclassing
    // it), or null.
    virtual CFwWnd* FromHandle(FW_HWND hWnd) = 0;
    // Routes the messages of an existing window (a control) to wnd instead
    // of its default handling; paint then goes to wnd.OnPaint.
    virtual bool Subclass(FW_HWND hWnd, CFwWnd& wnd) = 0;
    // Stops routing messages to wnd (the window lives on).
    virtual void Unsubclass(FW_HWND hWnd) = 0;

    virtual void ShowWindow(FW_HWND hWnd, bool bShow) = 0;
    virtual bool IsWindowVisible(FW_HWND hWnd) = 0;
    virtual void EnableWindow(FW_HWND hWnd, bool bEnable) = 0;
    virtual bool IsWindowEnabled(FW_HWND hWnd) = 0;
    virtual bool IsIconic(FW_HWND hWnd) = 0;
    // Client rectangle: origin 0, 0; size in the backend's logical pixels.
    virtual FW_RECT GetClientRect(FW_HWND hWnd) = 0;
    // Window rectangle in screen coordinates.
    virtual FW_RECT GetWindowRect(FW_HWND hWnd) = 0;
    // Centres a top-level window over its owner when the owner is visible
    // and not minimised, otherwise on the available area of the screen.
    virtual void CenterWindow(FW_HWND hWnd) = 0;
    // Brings a shown top-level window to the front and gives it the focus.
    virtual void Activate(FW_HWND hWnd) = 0;
    // Marks the whole client area for repainting (bErase: erase first). A
    // backend that always paints controls over their dialog may ignore this
    // for a control while its dialog is being painted.
    virtual void InvalidateRect(FW_HWND hWnd, bool bErase) = 0;
    // Paints pending invalid areas now.
    virtual void UpdateWindow(FW_HWND hWnd) = 0;
    // Marks a push button as the default one (its look only; Enter is the
    // portable dialog's business).
    virtual void SetDefaultLook(FW_HWND hButton, bool bDefault) = 0;
    // Gives the window the application icon (big and small).
    virtual void SetAppIcon(FW_HWND hWnd) = 0;
    // Width and height of the system's standard icon.
    virtual int GetIconSize() = 0;

    // A timer that delivers FW_WM_TIMER (wParam nId) every nElapse ms;
    // starting an id again restarts it. Returns nId, or 0 on failure.
    virtual unsigned SetTimer(FW_HWND hWnd, unsigned nId, unsigned nElapse) = 0;
    virtual bool KillTimer(FW_HWND hWnd, unsigned nId) = 0;

    // Queues a message for the window; safe from any thread. False when
    // the window does not exist (any more).
    virtual bool PostMessage(FW_HWND hWnd, unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) = 0;

    // Runs a nested message loop until EndModalLoop(hWnd) is called.
    virtual void RunModalLoop(FW_HWND hWnd) = 0;
    virtual void EndModalLoop(FW_HWND hWnd) = 0;

    // A drawing surface on an off-screen ARGB bitmap; null when it cannot
    // be made.
    virtual std::unique_ptr<CFwDC> CreateBitmapDC(CBitmap& bitmap) = 0;
};

// The installed backend, or null (windows then cannot be created, and every
// window operation does nothing).
CFwBackend* FwGetBackend() noexcept;
// Installs a backend (null: uninstalls). Not owned.
void FwSetBackend(CFwBackend* pBackend) noexcept;
