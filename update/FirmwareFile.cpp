#include "update/FirmwareFile.h"

#include "base/BasePlatform.h"
#include "base/TextBuffer.h"
#include "update/PackageName.h"
#include "update/UpdateMessages.h"
#include "update/UpdatePlatform.h"

#include <algorithm>

namespace {

constexpr std::size_t CCH_MAX_DRIVE = 2;
constexpr std::size_t CCH_MAX_DIR = 255;

bool IsSeparator(wchar_t ch)
{
    return ch == L'\\' || ch == L'/';
}

}  // namespace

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

namespace {

// The listed package strName of pszFolder, written into app's buffers when
// its name is accepted.
bool TakePackage(const wchar_t* pszFolder, const std::wstring& strName, CAppState& app)
{
    std::wstring strVersion;
    if (!ParsePackageName(strName, strVersion)) {
        return false;
    }
    // Check that both texts fit before writing either, so a failure leaves
    // the state as it was.
    wchar_t szFile[CCH_MAX_PATH];
    if (!JoinText(szFile, {pszFolder, strName})) {
        return false;
    }
    // A file that cannot be asked fails at the transfer's open, as before.
    std::uint64_t qwSize = 0;
    if (PackageFileSize(szFile, qwSize) && qwSize > CB_PACKAGE_MAX) {
        DebugOutput(MSG_PACKAGE_TOO_LARGE);
        return false;
    }
    if (!JoinText(app.m_szFirmwareVer, {strVersion})) {
        return false;
    }
    JoinText(app.m_szFirmwareFile, {szFile});
    return true;
}

}  // namespace

bool FindFirmwareFileIn(const wchar_t* pszFolder, CAppState& app)
{
    std::vector<std::wstring> listNames;
    if (!ListBinFiles(pszFolder, listNames) || listNames.size() != 1) {
        return false;
    }
    return TakePackage(pszFolder, listNames.front(), app);
}

int FindFirmwareFile()
{
    wchar_t szDir[CCH_MAX_PATH];
    if (!GetModuleDir(szDir)) {
        return 0;
    }
    return FindFirmwareFileIn(szDir, CAppState::Get()) ? 1 : 0;
}

bool FindFirmwareFileAt(const wchar_t* pszPath, CAppState& app)
{
    if (pszPath == nullptr) {
        return false;
    }
    const std::wstring_view strPath(pszPath);
    const std::size_t posName = strPath.find_last_of(L"\\/");
    if (posName == std::wstring_view::npos || posName + 1 == strPath.size()) {
        return false;
    }
    const std::wstring strFolder(strPath.substr(0, posName + 1));
    const std::wstring strName(strPath.substr(posName + 1));
    // The folder's listing decides, so the file is judged by the same
    // platform rules as a package found beside the program.
    std::vector<std::wstring> listNames;
    if (!ListBinFiles(strFolder.c_str(), listNames) ||
        std::find(listNames.begin(), listNames.end(), strName) == listNames.end()) {
        return false;
    }
    return TakePackage(strFolder.c_str(), strName, app);
}
