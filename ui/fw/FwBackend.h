#pragma once
// The contract between the portable framework classes and a window-system
// backend. The portable classes (CFwWnd, CFwDialog) hold only
// FW_HWND handles and reach the window system through the one installed
// backend; a backend creates native windows from templates, delivers their
// messages to the owning CFwWnd (CFwWnd::FwDispatch, CFwWnd::FwPaint,
// CFwWnd::FwPreTranslate) and draws CBitmaps. Backends: ui/fw/qt (Qt
// Widgets, Linux) and ui/fw/win32 (Win32, Windows); their headers
// (QtBackend.h, Win32Backend.h) list where each of their parts lives. What
// is policy rather than window system (placement and activation) is written
// once over the backend's queries, in ui/fw/FwPlacement.cpp.
//
// Every operation runs on the UI thread, except PostMessage. Operations on
// handle 0 or on a handle that was destroyed do nothing and return false,
// 0 or an empty rectangle.
//
// What every backend guarantees besides the operations below:
// - Windows are created hidden, whatever the template's WS_VISIBLE says;
//   the portable dialog shows them once OnInitDialog has run. Controls are
//   created shown or hidden as their own styles say.
// - Every input message (key-down, system-key-down, mouse-button-down and
//   double click in the client area and on the frame, stamped with the
//   time the user gave it and, for mouse presses, with the pointer's
//   screen position) addressed to a framework window or
//   one of its controls is offered to CFwWnd::FwPreTranslate before any
//   handling of the window system's own: before the dialog manager's
//   keyboard handling (Win32: IsDialogMessage), before focus moves and
//   before a button reacts. Enter and Escape therefore reach the portable
//   filters first; what those swallow never reaches the window system.
//   A key pressed while no control has the focus arrives as a key-down of
//   the top-level window (Win32 makes it a system key; the backend gives
//   it back its plain form unless Alt is held).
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
// after InitInstance and ExitInstance removes
// the backend and shuts GDI+ down. FwRunApp(argc, argv) stays the one
// portable entry: a Windows program's wWinMain only returns FwRunApp(0,
// nullptr) (the Win32 backend reads no arguments), Linux's main passes its
// own. Programs and tests that drive windows themselves hold a CFwSession
// (ui/fw/FwProbe.h) instead.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/Bitmap.h"
#include "ui/fw/FwDefs.h"
#include "ui/fw/FwTemplate.h"

class CFwWnd;

// A drawing surface: a window during its paint. Lives only as long as the
// call that hands it out. UI thread.
class CFwDC {
public:
    virtual ~CFwDC() = default;
    // Draws the whole bitmap scaled into rc (aspect not kept), over what is
    // there (its transparent parts let it show).
    //   bitmap  the picture; an empty one draws nothing
    //   rc      target in the surface's pixels; an empty rc draws nothing
    virtual void DrawBitmap(const CBitmap& bitmap, const FW_RECT& rc) = 0;
    // Copies the part rcSource of the bitmap unscaled, pixel for pixel, with
    // its top-left corner at x, y, over what is there.
    //   rcSource  in the bitmap's pixels; what lies outside it is left out
    virtual void DrawBitmapPart(const CBitmap& bitmap, const FW_RECT& rcSource, int x, int y) = 0;
    // Fills rc with the window's background colour (a bitmap surface:
    // with transparency).
    virtual void EraseBackground(const FW_RECT& rc) = 0;
    // Draws the application icon with its top-left corner at x, y, in the
    // size GetIconSize gives.
    virtual void DrawAppIcon(int x, int y) = 0;
    // Fills rc with one opaque colour (0xRRGGBB), every pixel exactly, with
    // no smoothing at its edges.
    virtual void FillSolidRect(const FW_RECT& rc, std::uint32_t dwRgb) = 0;
};

class CFwBackend {
public:
    virtual ~CFwBackend() = default;

    // Creates the native window of a dialog with its controls.
    //   wnd     receives the window's messages from now on; FwAttach has
    //           been called on it when this returns
    //   tpl     layout (sizes in dialog units of its font), styles,
    //           controls; Win32 prefers the program's own dialog resource
    //           of id tpl.nId when there is one
    //   hOwner  owner (top-level windows stay above it), 0 for none
    // Returns the handle, or 0 when the window cannot be created (nothing
    // is bound then). The window is hidden; controls are shown or hidden
    // as their styles say. No paint, timer or command arrives before the
    // call returns.
    virtual FW_HWND CreateDialogWindow(CFwWnd& wnd, const FW_DIALOG_TEMPLATE& tpl, FW_HWND hOwner) = 0;
    // Destroys the window with its controls and timers; its posted
    // messages are dropped. Calls nothing on the bound objects (it
    // forgets them first); its controls' objects let go of their handles
    // (CFwWnd::FwDetach). The top-level windows it owns go first, as the
    // window system destroys them: their objects' end runs
    // (CFwWnd::FwDestroyed). A handle that is gone already: nothing.
    virtual void DestroyWindow(FW_HWND hWnd) = 0;
    // Returns the control of dialog hDlg with id nId, or 0.
    virtual FW_HWND GetDlgItem(FW_HWND hDlg, unsigned nId) = 0;
    // Returns the id a control was created with; 0 for a top-level window.
    virtual unsigned GetDlgCtrlID(FW_HWND hWnd) = 0;
    // Returns the parent of a control or the owner of a top-level window;
    // 0 if none. FwPreTranslate walks this chain.
    virtual FW_HWND GetParent(FW_HWND hWnd) = 0;
    // Returns the object bound to a window (created for it or subclassing
    // it), or null.
    virtual CFwWnd* FromHandle(FW_HWND hWnd) = 0;
    // Routes the messages of an existing control to wnd, whose FwPaint
    // draws it from now on (Win32: SetWindowSubclass).
    // Returns false when there is no such window or it is bound already.
    virtual bool Subclass(FW_HWND hWnd, CFwWnd& wnd) = 0;
    // Stops routing messages to the object; the control lives on and
    // draws itself again.
    virtual void Unsubclass(FW_HWND hWnd) = 0;

    // Shows or hides a window. Showing does not activate by itself (see
    // Activate).
    virtual void ShowWindow(FW_HWND hWnd, bool bShow) = 0;
    // Returns whether the window and its parents are shown.
    virtual bool IsWindowVisible(FW_HWND hWnd) = 0;
    // A disabled window takes no input; its controls look as before.
    virtual void EnableWindow(FW_HWND hWnd, bool bEnable) = 0;
    // Returns the window's own enabled state (a control's, not the one it
    // inherits from a disabled dialog).
    virtual bool IsWindowEnabled(FW_HWND hWnd) = 0;
    virtual bool IsIconic(FW_HWND hWnd) = 0;
    // Returns the client rectangle: origin 0, 0; size in the backend's
    // logical pixels.
    virtual FW_RECT GetClientRect(FW_HWND hWnd) = 0;
    // Returns the window rectangle in screen coordinates.
    virtual FW_RECT GetWindowRect(FW_HWND hWnd) = 0;
    // Returns the work area (the screen less the desktop's task bars and
    // panels, in screen coordinates) of the screen that holds the window;
    // of the primary screen for 0 or a window that is gone. An empty
    // rectangle when there is no screen.
    virtual FW_RECT GetWorkArea(FW_HWND hWnd) = 0;
    // Moves a top-level window so that its top-left corner lies at x, y in
    // screen coordinates. Its size, its place among the windows and the
    // activation stay as they are.
    virtual void MoveWindow(FW_HWND hWnd, int x, int y) = 0;
    // Returns the framework's top-level windows, shown or hidden, in the
    // order they were created (the oldest first).
    virtual std::vector<FW_HWND> GetTopLevels() = 0;
    // Puts a shown top-level window above the application's other windows
    // without activating it. Win32 does nothing: activating a window
    // brings it up with its owner and the windows it owns, which stay
    // above it. Qt's offscreen platform keeps no order of its windows.
    virtual void RaiseWindow(FW_HWND hWnd) = 0;
    // Makes a shown top-level window the active one, which takes the
    // keyboard focus (Win32: the foreground window too).
    virtual void SetActiveWindow(FW_HWND hWnd) = 0;
    // Marks the whole client area for repainting (bErase: erase first,
    // which the backend may fold into the paint to keep from flickering).
    virtual void InvalidateRect(FW_HWND hWnd, bool bErase) = 0;
    // Marks only rc (client pixels) for repainting, without erasing: the
    // next paint draws the whole window but only rc reaches the screen.
    virtual void InvalidatePart(FW_HWND hWnd, const FW_RECT& rc) = 0;
    // Paints pending invalid areas now.
    virtual void UpdateWindow(FW_HWND hWnd) = 0;
    // Gives a push button the default look or takes it away (Win32:
    // DM_SETDEFID to its dialog). Only the look: what Enter presses is
    // the portable dialog's business.
    virtual void SetDefaultLook(FW_HWND hButton, bool bDefault) = 0;
    // Keyboard focus and input time. SetFocus gives the focus to a shown,
    // enabled control of a dialog (Win32: WM_NEXTDLGCTL to its dialog, so
    // the dialog manager keeps its own idea of the focus; Qt: setFocus);
    // when its dialog is not the active window the control takes the focus
    // as soon as the dialog is activated again. GetFocus returns the window
    // that takes key presses now (a control, or a top-level window with no
    // focused control), 0 when none of the framework's windows does.
    virtual void SetFocus(FW_HWND hCtrl) = 0;
    virtual FW_HWND GetFocus() = 0;
    // Whether Shift is held, for the key press being handled.
    virtual bool IsShiftDown() = 0;
    // The window system's double-click time and rectangle, as the user set
    // them (Win32: GetDoubleClickTime, SM_CXDOUBLECLK, SM_CYDOUBLECLK; Qt:
    // the style hints' interval and distance).
    virtual FW_DOUBLE_CLICK GetDoubleClick() = 0;
    // Now, in the clock input messages are stamped with (FW_MSG::time):
    // a press whose time is earlier was given before this call.
    virtual std::uint32_t GetInputTime() = 0;
    // Gives the window the application icon, big and small (Win32:
    // WM_SETICON with icon resource 128, or the system's default
    // application icon when the program has none).
    virtual void SetAppIcon(FW_HWND hWnd) = 0;
    // Gives a top-level window its title for the desktop: the task bar,
    // the window lists and Alt+Tab name it so (Win32: the window text; Qt:
    // the window title). The windows have no caption: nothing visible
    // changes.
    virtual void SetWindowTitle(FW_HWND hWnd, const std::wstring& strTitle) = 0;
    // Returns the width and height of the system's standard icon.
    virtual int GetIconSize() = 0;
    // Shows the wait cursor over the application's windows (bWait), or
    // takes it away again; for work that blocks the UI thread. Calls
    // nest: the cursor goes when every true has had its false.
    virtual void SetWaitCursor(bool bWait) = 0;

    // Starts (or restarts) timer nId on the window: FW_WM_TIMER with
    // wParam nId every nElapse ms, until KillTimer or the window's end.
    // Returns nId, or 0 on failure (nId 0 always fails).
    virtual unsigned SetTimer(FW_HWND hWnd, unsigned nId, unsigned nElapse) = 0;
    // Returns false when no such timer runs.
    virtual bool KillTimer(FW_HWND hWnd, unsigned nId) = 0;

    // Queues a message for the window, delivered through FwDispatch by
    // the UI thread's loop in the order posted. Any thread.
    // Returns false when the window does not exist (any more).
    virtual bool PostMessage(FW_HWND hWnd, unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) = 0;

    // Accessibility: every word of the windows is a picture, so what a
    // screen reader says comes from here. Nothing visible changes.
    //
    // Gives a window its accessible name and description: a dialog its
    // heading and body, a button its label (description empty). Win32: the
    // program's own client objects (WM_GETOBJECT) answer with them, a
    // button's window text becomes its label too (never painted: the
    // framework paints the button); Qt: the widget's accessible name and
    // description. When a text of a shown window changes, assistive
    // technology is told (name and description change events).
    virtual void SetAccessibleText(FW_HWND hWnd, const std::wstring& strName, const std::wstring& strDescription) = 0;
    // Gives dialog hDlg a progress indicator over rc (client pixels) that
    // reads the whole percent nPercent (clamped to 0 to 100), or takes it
    // away (nPercent < 0). A change of a shown one is told (value change).
    virtual void SetAccessibleProgress(FW_HWND hDlg, const FW_RECT& rc, int nPercent) = 0;
    // Gives the keyboard focus to shown top-level window hDlg itself, none
    // of its controls focused: assistive technology hears the window (its
    // name and description) as the focus. Keys reach the window and pass
    // the portable filters as usual. Nothing for a control or a hidden
    // window. What the portable dialog announces a new face with
    // (CFwDialog::AnnounceFace).
    virtual void SetWindowFocus(FW_HWND hDlg) = 0;
    // Tells assistive technology once a short change of what dialog hDlg
    // shows, while the focus stays where it is: Qt a notification object
    // of the dialog shown with the text, Win32 a live-region element of
    // the dialog's client object with the text
    // (EVENT_OBJECT_LIVEREGIONCHANGED). The dialog's own texts are not
    // touched. An empty text takes the element away.
    virtual void AnnounceStatus(FW_HWND hDlg, const std::wstring& strText) = 0;

    // Runs a nested message loop until EndModalLoop(hWnd) is called or the
    // window is destroyed; input passes FwPreTranslate first (see above).
    // Does not disable anything: the portable dialog disables its owner.
    virtual void RunModalLoop(FW_HWND hWnd) = 0;
    // Makes the loop of hWnd return once the current message is handled.
    virtual void EndModalLoop(FW_HWND hWnd) = 0;

    // Placement and activation: one policy for every backend, over the
    // entries above (ui/fw/FwPlacement.cpp). A top-level window is one
    // with no control id (GetDlgCtrlID).

    // Returns the framework's top-level windows that are shown, in the
    // order they were created (the newest, normally the topmost, last).
    std::vector<FW_HWND> VisibleTopLevels();
    // Centres a top-level window over its owner when the owner is visible
    // and not minimised, otherwise on the work area of the screen that
    // holds the application's main window (the primary one without).
    void CenterWindow(FW_HWND hWnd);
    // Brings a shown top-level window to the front with the keyboard
    // focus; the shown windows it owns go above it, and the newest of them
    // takes the focus instead (as a modal pop-up over it would).
    void Activate(FW_HWND hWnd);
    // The window a close request to a top-level window is for: the newest
    // shown window it owns (a pop-up, the title), which has the input as
    // Alt+F4 would, else the window itself. The task bar and the window
    // menu ask the application's main window to close, whatever shows.
    FW_HWND CloseTarget(FW_HWND hWnd);
};

// Fitting a window to a small screen, the same on every backend: the
// factor (at most 1) by which a window of cx x cy pixels, its pictures and
// its controls shrink, the aspect kept, so that it lies within the work
// area rcArea. 1 when it fits already or the area is empty (no screen).
double FwFitScale(int cx, int cy, const FW_RECT& rcArea) noexcept;
// A rectangle of a window's layout (pixels relative to the window) at that
// factor: each edge scaled and rounded on its own, so that neighbouring
// controls keep meeting and the window's own size is scaled alike.
FW_RECT FwScaleRect(const FW_RECT& rc, double dScale) noexcept;

// The installed backend, or null (windows then cannot be created, and every
// window operation does nothing).
CFwBackend* FwGetBackend() noexcept;
// Installs a backend (null: uninstalls). Not owned.
void FwSetBackend(CFwBackend* pBackend) noexcept;
