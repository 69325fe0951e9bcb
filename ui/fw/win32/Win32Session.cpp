// The Win32 backend's session and the program entry: the common controls,
// GDI+ and the installed backend for the life of a CWin32Session, and
// FwRunApp's message loop around the application object.

#include "ui/fw/win32/Win32Backend.h"

#include <commctrl.h>

#include "resources/win32/GdiplusSession.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwWnd.h"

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
    int nStatus = 0;
    {
        CWin32Session session;
        CFwApp* pApp = CFwApp::Get();
        if (pApp == nullptr)
            return 1;
        if (pApp->InitInstance()) {
            // The main window's end posts the quit request (PostNcDestroy of
            // the application's window or WM_QUIT from anywhere).
            MSG msg{};
            BOOL bGot;
            while ((bGot = GetMessageW(&msg, nullptr, 0, 0)) != 0 && bGot != -1) {
                Win32ProcessMessage(msg);
                CFwWnd* pMain = FwGetMainWnd();
                if (pMain == nullptr || pMain->GetSafeHwnd() == 0 || !IsWindow(Win32Hwnd(pMain->GetSafeHwnd())))
                    break;
            }
            if (bGot == 0)
                nStatus = static_cast<int>(msg.wParam);
        }
        if (nStatus == 0)
            nStatus = pApp->ExitInstance();
        // Every window and picture of the application is gone by now; the
        // session ends GDI+ last.
    }
    return nStatus;
}
