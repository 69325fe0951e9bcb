// The Win32 backend's session and the program entry: the common controls,
// GDI+ and the installed backend for the life of a CWin32Session, and
// FwRunApp around the application object.

#include "ui/fw/win32/Win32Backend.h"

#include <commctrl.h>

#include "resources/win32/GdiplusSession.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwBackend.h"

CWin32Session::CWin32Session()
{
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;  // 8
    icc.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&icc);
    m_pGdiplus = std::make_unique<CGdiplusSession>();
    m_pBackend = Win32CreateBackend();
    FwSetBackend(m_pBackend.get());
}

CWin32Session::~CWin32Session()
{
    FwSetBackend(nullptr);
    m_pBackend.reset();
    m_pGdiplus.reset();  // unhook, then GdiplusShutdown
}

int FwRunApp(int, char**)
{
    // Every window and picture of the application is gone when the
    // session ends GDI+, after ExitInstance.
    CWin32Session session;
    CFwApp* pApp = CFwApp::Get();
    if (pApp == nullptr)
        return 1;
    pApp->InitInstance();  // runs no loop after it: every window is modal
    return pApp->ExitInstance();
}
