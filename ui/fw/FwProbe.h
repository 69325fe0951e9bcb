#pragma once
// FwProbe: drives the framework's real windows from the outside, the way a
// user would, for the window tests and the demo's walkthrough. Written once
// over the framework layer; each backend implements it (ui/fw/qt/QtProbe.cpp,
// ui/fw/win32/Win32Probe.cpp), so the same test runs on every backend.
//
// Everything here runs on the UI thread, inside or outside a modal loop.
// Input goes through the window system's own queue and is delivered by the
// next pump (or by the modal loop that runs), so it passes the same filters
// (FwPreTranslate) as a real key press or click.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resources/Bitmap.h"
#include "ui/fw/FwDefs.h"

// The window system for the life of the object: on Qt the application
// object and the backend; on Win32 the common controls, the GDI+ session and
// the backend. One at a time. Every window and picture must be gone before
// it ends.
class CFwSession {
public:
    CFwSession();
    // Qt takes its own arguments (such as -platform) from argv; argc and
    // argv must outlive the session.
    CFwSession(int& argc, char** argv);
    ~CFwSession();
    CFwSession(const CFwSession&) = delete;
    CFwSession& operator=(const CFwSession&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> m_pImpl;
};

// The framework's top-level windows that are shown, in the order they were
// created (the newest, normally the topmost, last).
std::vector<FW_HWND> FwProbeTopLevels();

// Presses and releases a key on a window: queued into the window system's
// input as a key-down and a key-up. When hWnd is a top-level window whose
// keyboard focus lies on one of its controls, the key goes to that control,
// as a real key would. nVirtualKey: FW_VK_*, 'A'..'Z' or '0'..'9'. bAlt:
// with Alt held (a system key). False when there is no such window.
bool FwProbeKey(FW_HWND hWnd, FW_WPARAM nVirtualKey, bool bAlt = false);

enum class EFwMouse { Left, Right, Middle };

// Presses and releases a mouse button on a window at the client point x, y
// (-1, -1: its centre); bFrame presses on the window's frame instead of its
// client area. A click on a push button presses it. False when there is no
// such window.
bool FwProbeClick(FW_HWND hWnd, EFwMouse eButton = EFwMouse::Left, bool bFrame = false, int x = -1, int y = -1);

// Handles the window system's events for nMilliseconds.
void FwProbePump(unsigned nMilliseconds);
// Handles events until fnDone returns true (asked after each round of
// events) or nTimeoutMs have passed; returns fnDone's last answer.
bool FwProbePumpUntil(const std::function<bool()>& fnDone, unsigned nTimeoutMs);

// Runs fn once from the event loop (any loop, modal ones included), about
// nMilliseconds from now.
void FwProbeAfter(unsigned nMilliseconds, std::function<void()> fn);

// Runs fn from the event loop every nPeriodMs while the object lives. A
// call that is still running (fn pumps events itself) is not entered again.
class CFwTicker {
public:
    CFwTicker(unsigned nPeriodMs, std::function<void()> fn);
    ~CFwTicker();
    CFwTicker(const CFwTicker&) = delete;
    CFwTicker& operator=(const CFwTicker&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> m_pImpl;
};

// Paints a shown window now, with whatever change is pending on it, and
// returns when that paint is done.
void FwProbePaintNow(FW_HWND hWnd);

// Dialog units of a dialog's template in its pixels, as the window system
// converts them for that dialog (Win32: the dialog manager's units of the
// dialog's font, which differ between Windows and Wine's font stand-ins;
// Qt: the fixed units of FwTemplate.h). An empty rectangle when hDlg is
// no dialog.
FW_RECT FwProbeMapDialogRect(FW_HWND hDlg, const FW_RECT& rcUnits);

// Whether a push button has the default look (the one Enter presses, as the
// window system shows it).
bool FwProbeHasDefaultLook(FW_HWND hButton);

// What a screen reader is told of a window (CFwBackend::SetAccessibleText,
// SetAccessibleProgress), asked the way a reader asks: Win32 through oleacc
// (the window's client object), Qt through its accessibility interface.
struct FW_PROBE_ACCESSIBLE {
    std::wstring strName;
    std::wstring strDescription;
    int nProgress = -1;    // the value of a progress indicator among its children; -1: none
    bool bDialog = false;  // its role is dialog (a reader announces it as a window)
    bool bButton = false;  // its role is push button
};
FW_PROBE_ACCESSIBLE FwProbeAccessible(FW_HWND hWnd);

// Whether the application shows the wait cursor (CFwBackend::SetWaitCursor).
bool FwProbeIsWaitCursor();

// A picture of a top-level window as it shows on the screen, with every
// shown top-level window it owns drawn over it at its place; 32-bit ARGB
// of the window's size. Null when there is no such window.
std::unique_ptr<CBitmap> FwProbeGrab(FW_HWND hWnd);

// One pixel of a bitmap as 0xAARRGGBB; 0 outside it or for an empty one.
std::uint32_t FwProbePixel(const CBitmap& bitmap, int x, int y);

// Saves a bitmap as a PNG file. False when it cannot be written.
bool FwProbeSavePng(const CBitmap& bitmap, const std::filesystem::path& path);
