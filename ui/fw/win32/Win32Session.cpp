// The Win32 backend's session and the program entry: the common controls,
// GDI+ and the installed backend for the life of a CWin32Session, and
// FwRunApp around the application object.

#include "ui/fw/win32/Win32Backend.h"

#include <commctrl.h>

#include "resources/win32/GdiplusSession.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwBackend.h"

// Before any other code of the program runs (the earliest constructor
// priority a program may use): every DLL loaded from here on, by the
// program or by Windows' own DLLs on its behalf, comes from System32, never
// from the folder the program was started from, where any web page can drop
// a file. The import table names only DLLs that Windows takes from the
// system anyway: known DLLs, and comctl32 through the manifest's assembly.
// The DLLs that the common controls (uxtheme) and GDI+'s codecs
// (windowscodecs, propsys) load later are loaded here from System32, so
// that a system DLL whose own loader ignores the restriction (as some
// delay loads do) finds them loaded already.
__attribute__((constructor(101))) static void RestrictDllSearchToSystem()
{
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        OutputDebugStringW(L"[ERROR] The DLL search could not be restricted to the system folder.\n");
    for (const wchar_t* pszDll : {L"uxtheme.dll", L"windowscodecs.dll", L"propsys.dll"})
        LoadLibraryExW(pszDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);  // kept for the process's life
}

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
