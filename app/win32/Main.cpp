// The Windows updater: wWinMain hands over to the framework's program entry,
// which sets up the common controls and GDI+, runs theApp.InitInstance and
// shuts GDI+ down after the wizard and its pictures are gone
// (ui/fw/win32).

#include <windows.h>

#include "app/QueltApp.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Naming the application object links it in from the portable library.
    const CFwApp* pApp = &theApp;
    return pApp == CFwApp::Get() ? FwRunApp(0, nullptr) : 1;
}
