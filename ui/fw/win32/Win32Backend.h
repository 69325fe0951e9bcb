#pragma once
// The Win32 backend of the framework layer. Portable code never includes
// this header; the program's entry, the probe and the backend's own tests
// do. Where its parts live (ui/fw/win32/):
//   Win32Backend.cpp    the window registry, the window procedures, the
//                       modal loop (Win32ProcessMessage)
//   Win32Session.cpp    CWin32Session and the program entry FwRunApp
//   Win32Paint.cpp      off-screen painting (Win32PaintNow; Win32Paint.h)
//   Win32Templates.cpp  dialog templates to bytes (Win32DialogBaseUnits;
//                       Win32Templates.h)
//   Win32Accessible.cpp the windows' IAccessible objects (Win32Accessible.h)
//   Win32Probe.cpp      the probe of ui/fw/FwProbe.h
//
// A framework handle (FW_HWND) is the window's HWND.

#include <windows.h>
// The framework classes have members of these names; keep them from
// turning into the A/W variants here.
#undef PostMessage
#undef SendMessage

#include <memory>

#include "ui/fw/FwDefs.h"

class CFwBackend;
class CGdiplusSession;

// The window system for the life of the object, in the order the program's
// start-up needs it: the common controls (ICC_WIN95_CLASSES), the GDI+
// session (background thread suppressed, notification hook), then the
// backend, installed. The destructor undoes it in reverse: the backend goes
// (with any window still left), then GDI+ is shut down. One at a time, on
// the UI thread.
class CWin32Session {
public:
    CWin32Session();
    ~CWin32Session();
    CWin32Session(const CWin32Session&) = delete;
    CWin32Session& operator=(const CWin32Session&) = delete;

private:
    std::unique_ptr<CGdiplusSession> m_pGdiplus;
    std::unique_ptr<CFwBackend> m_pBackend;
};

// The backend object, not yet installed (the session installs it).
std::unique_ptr<CFwBackend> Win32CreateBackend();

inline HWND Win32Hwnd(FW_HWND hWnd) noexcept
{
    return reinterpret_cast<HWND>(hWnd);
}
inline FW_HWND Win32Handle(HWND hWnd) noexcept
{
    return reinterpret_cast<FW_HWND>(hWnd);
}

// Handles one message the way the modal loop does: key and mouse input for
// a framework window is offered to FwPreTranslate, then every message of
// it to IsDialogMessage of its dialog, and the rest is translated and
// dispatched. For message pumps outside the modal loop.
void Win32ProcessMessage(MSG& msg);

// Paints pending invalid areas of a top-level window and its controls now.
void Win32PaintNow(FW_HWND hWnd);

// Dialog units of the dialog's font, as the dialog manager measured them
// (the template size in pixels is these times the units, over 4 and 8).
SIZE Win32DialogBaseUnits(FW_HWND hDlg);
