#include "update/FirmwareFile.h"

#include "base/BasePlatform.h"
#include "base/TextBuffer.h"
#include "update/PackageName.h"
#include "update/UpdatePlatform.h"

namespace {

constexpr std::size_t CCH_MAX_DRIVE = 2;
constexpr std::size_t CCH_MAX_DIR = 255;

bool IsSeparator(wchar_t ch)
{
    return ch == L'\\' || ch == L'/';
}

} // namespace

bool SplitModuleDir(std::wstring_view strModulePath, wchar_t (&szDir)[CCH_MAX_PATH])
{
    std::wstring_view strDrive;
    if (strModulePath.size() >= 2 && strModulePath[1] == L':') {
        strDrive = strModulePath.substr(0, 2);
    }
    const std::wstring_view strRest = strModulePath.substr(strDrive.size());
    const std::size_t posLast = strRest.find_last_of(L"\\/");
    const std::wstring_view strDirectory =
        posLast == std::wstring_view::npos ? std::wstring_view() : strRest.substr(0, posLast + 1);
    if (strDrive.size() > CCH_MAX_DRIVE || strDirectory.size() > CCH_MAX_DIR) {
        return false;
    }
    const wchar_t szSeparator[] = {PATH_SEPARATOR, L'\0'};
    const bool bEndsInSeparator = !strDirectory.empty() && IsSeparator(strDirectory.back());
    return JoinText(szDir, {strDrive, strDirectory, bEndsInSeparator ? L"" : szSeparator});
}

bool GetModuleDir(wchar_t (&szDir)[CCH_MAX_PATH])
{
    std::wstring strPath;
    return GetModulePath(strPath) && SplitModuleDir(strPath, szDir);
}

int FindFirmwareFileIn(const wchar_t* pszFolder, CAppState& app)
{
    std::vector<std::wstring> listNames;
    if (!ListBinFiles(pszFolder, listNames) || listNames.size() != 1) {
        return 0;
    }
    std::wstring strVersion;
    if (!ParsePackageName(listNames.front(), strVersion)) {
        return 0;
    }
    // Check that both texts fit before writing either, so a failure leaves
    // the state as it was.
    wchar_t szFile[CCH_MAX_PATH];
    if (!JoinText(szFile, {pszFolder, listNames.front()})) {
        return 0;
    }
    if (!JoinText(app.m_szFirmwareVer, {strVersion})) {
        return 0;
    }
    JoinText(app.m_szFirmwareFile, {szFile});
    return 1;
}

int FindFirmwareFile()
{
    wchar_t szDir[CCH_MAX_PATH];
    if (!GetModuleDir(szDir)) {
        return 0;
    }
    return FindFirmwareFileIn(szDir, CAppState::Get());
}
