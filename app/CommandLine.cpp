#include "app/CommandLine.h"

#include "app/AppPlatform.h"
#include "app/QueltApp.h"

COMMAND_LINE ParseCommandLine(const std::vector<std::wstring>& arrArgs)
{
    COMMAND_LINE cmd;
    if (arrArgs.empty()) {
        cmd.bValid = true;
    } else if (arrArgs.size() == 1 && (arrArgs[0].empty() || arrArgs[0][0] != L'-')) {
        cmd.bValid = true;
        cmd.bPackage = true;
        cmd.strPackage = arrArgs[0];
    }
    return cmd;
}

std::wstring UsageLine(const std::wstring& strArgv0)
{
    const std::size_t posName = strArgv0.find_last_of(L"\\/");
    std::wstring strName = posName == std::wstring::npos ? strArgv0 : strArgv0.substr(posName + 1);
    if (strName.empty()) {
        strName = L"quelt";
    }
    return L"usage: " + strName + L" [PACKAGE]\n";
}

bool TakeCommandLine(const std::vector<std::wstring>& arrArgv, CQueltApp& app)
{
    const std::vector<std::wstring> arrArgs(arrArgv.size() > 1 ? arrArgv.begin() + 1 : arrArgv.end(), arrArgv.end());
    const COMMAND_LINE cmd = ParseCommandLine(arrArgs);
    if (!cmd.bValid) {
        WriteStandardError(UsageLine(arrArgv.empty() ? std::wstring() : arrArgv.front()));
        return false;
    }
    app.m_bPackageNamed = cmd.bPackage;
    // Relative to the folder the program was started in, which the
    // program never changes; the state holds full paths.
    app.m_strPackage = cmd.bPackage ? GetFullPath(cmd.strPackage) : std::wstring();
    return true;
}
