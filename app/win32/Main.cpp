// The Windows updater, "Quelt.exe [PACKAGE]" (a file dropped on the
// program's icon arrives as the argument): wWinMain settles the command
// line, then hands over to the framework's program entry, which sets up the
// common controls and GDI+, runs theApp.InitInstance and shuts GDI+ down
// after the wizard and its pictures are gone (ui/fw/win32).

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/QueltApp.h"

namespace {

// The program's command line split the way the shell quotes it.
std::vector<std::wstring> CommandLineArgv()
{
    std::vector<std::wstring> arrArgv;
    int nArgs = 0;
    LPWSTR* ppszArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
    if (ppszArgs == nullptr) {
        return arrArgv;
    }
    for (int i = 0; i < nArgs; ++i) {
        arrArgv.emplace_back(ppszArgs[i]);
    }
    LocalFree(ppszArgs);
    return arrArgv;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (const int nStatus = TakeCommandLine(CommandLineArgv(), theApp); nStatus != RUN_WIZARD) {
        return nStatus;
    }
    // Naming the application object links it in from the portable library.
    const CFwApp* pApp = &theApp;
    return pApp == CFwApp::Get() ? FwRunApp(0, nullptr) : 1;
}
