// The Linux updater: "quelt [PACKAGE]". The command line is settled before
// the window system starts; then its entry runs theApp.InitInstance.

#include "app/CommandLine.h"
#include "app/QueltApp.h"
#include "base/linux/Utf8.h"
#include "ui/fw/FwBackend.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

QtMessageHandler g_pfnQtMessages = nullptr;

// Qt's fatal message before the window system is up (no platform plug-in
// could start: no display, or none that can be reached) would abort the
// program: it ends as one that could make no window, with its own line.
void OnQtMessage(QtMsgType eType, const QMessageLogContext& context, const QString& strMessage)
{
    if (g_pfnQtMessages != nullptr) {
        g_pfnQtMessages(eType, context, strMessage);
    }
    if (eType == QtFatalMsg && FwGetBackend() == nullptr) {
        std::fputs("quelt: no window can be shown: no display, or the window system cannot be reached.\n", stderr);
        std::fflush(stderr);
        std::_Exit(EXIT_NO_WINDOW);
    }
}

}  // namespace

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
    g_pfnQtMessages = qInstallMessageHandler(&OnQtMessage);
    return FwRunApp(argcQt, argv);
}
