// The Linux updater: the window system's entry runs theApp.InitInstance.

#include "app/QueltApp.h"

int main(int argc, char** argv)
{
    // Naming the application object links it in from the portable library.
    const CFwApp* pApp = &theApp;
    return pApp == CFwApp::Get() ? FwRunApp(argc, argv) : 1;
}
