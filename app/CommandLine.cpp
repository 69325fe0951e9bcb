/*
 * Turns the program's arguments into either a final exit status or a package choice kept in the
 * application object. TakeCommandLine drops the program's own name, has ParseCommandLine sort the
 * rest into a command, and answers Help, Version and Usage itself with a text and a status. For
 * Run it fills the two package members, which InitInstance later passes to the wizard's
 * operations, so it has to run before that.
 */
#include "app/CommandLine.h"

#include "app/AppPlatform.h"
#include "app/QueltApp.h"

COMMAND_LINE ParseCommandLine(const std::vector<std::wstring>& arrArgs)
{
    // Starts as Usage, so whatever matches no branch below, such as two arguments or an unknown
    // option, is a usage error.
    COMMAND_LINE cmd;
    if (arrArgs.empty()) {
        cmd.eCommand = ECommand::Run;
    } else if (arrArgs.size() == 1 && (arrArgs[0] == L"--help" || arrArgs[0] == L"/?")) {
        cmd.eCommand = ECommand::Help;
    } else if (arrArgs.size() == 1 && arrArgs[0] == L"--version") {
        cmd.eCommand = ECommand::Version;
    } else if (arrArgs.size() == 1 && (arrArgs[0].empty() || arrArgs[0][0] != L'-')) {
        cmd.eCommand = ECommand::Run;
        cmd.bPackage = true;
        cmd.strPackage = arrArgs[0];
    }
    return cmd;
}

std::wstring UsageLine(const std::wstring& strArgv0)
{
    const std::size_t posName = strArgv0.find_last_of(L"\\/");
    std::wstring strName = posName == std::wstring::npos ? strArgv0 : strArgv0.substr(posName + 1);
    // Nothing is left when there is no program name or it ends in a separator.
    if (strName.empty()) {
        strName = L"quelt";
    }
    return L"usage: " + strName + L" [PACKAGE | --help | --version]\n";
}

std::wstring VersionText()
{
    return L"" QUELT_VERSION_TEXT;
}

int TakeCommandLine(const std::vector<std::wstring>& arrArgv, CQueltApp& app)
{
    // For an empty command line the range runs from end to end; begin() + 1 would be undefined
    // there.
    const std::vector<std::wstring> arrArgs(arrArgv.size() > 1 ? arrArgv.begin() + 1 : arrArgv.end(), arrArgv.end());
    const COMMAND_LINE cmd = ParseCommandLine(arrArgs);
    const std::wstring strUsage = UsageLine(arrArgv.empty() ? std::wstring() : arrArgv.front());
    switch (cmd.eCommand) {
    case ECommand::Help:
        WriteStandardOutput(strUsage);
        return 0;
    case ECommand::Version:
        WriteStandardOutput(VersionText() + L"\n");
        return 0;
    case ECommand::Usage:
        WriteStandardError(strUsage);
        return EXIT_USAGE;
    case ECommand::Run:
        break;
    }
    app.m_bPackageNamed = cmd.bPackage;
    // Relative to the folder the program was started in, which the
    // program never changes; the state holds full paths.
    app.m_strPackage = cmd.bPackage ? GetFullPath(cmd.strPackage) : std::wstring();
    return RUN_WIZARD;
}
