// The Linux updater: "quelt [PACKAGE]". The command line is settled before
// the window system starts; then its entry runs theApp.InitInstance.

#include "app/CommandLine.h"
#include "app/QueltApp.h"
#include "base/linux/Utf8.h"

#include <cstddef>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::wstring> arrArgv;
    arrArgv.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        arrArgv.push_back(WidenUtf8(argv[i]));
    }
    if (const int nStatus = TakeCommandLine(arrArgv, theApp); nStatus != RUN_WIZARD) {
        return nStatus;
    }
    // Qt sees the program's name only, so the package can never be taken
    // for one of its own options.
    int argcQt = 1;
    return FwRunApp(argcQt, argv);
}
