#include "app/AppPlatform.h"

#include <windows.h>

#include <string>

std::uint16_t GetUserUiLanguage()
{
    return GetUserDefaultUILanguage();
}

std::wstring GetFullPath(const std::wstring& strPath)
{
    if (strPath.empty()) {
        return strPath;
    }
    std::wstring strFull(MAX_PATH, L'\0');
    for (;;) {
        const DWORD cch = GetFullPathNameW(strPath.c_str(), static_cast<DWORD>(strFull.size()), strFull.data(), nullptr);
        if (cch == 0) {
            return strPath;
        }
        if (cch < strFull.size()) {
            strFull.resize(cch);
            return strFull;
        }
        strFull.resize(cch);
    }
}

void WriteStandardError(const std::wstring& strText)
{
    // A windowed program has standard error only when its starter gave it
    // one (a redirection); the debugger output always sees the text.
    OutputDebugStringW(strText.c_str());
    const HANDLE hErr = GetStdHandle(STD_ERROR_HANDLE);
    if (hErr == nullptr || hErr == INVALID_HANDLE_VALUE) {
        return;
    }
    const int cb = WideCharToMultiByte(CP_UTF8, 0, strText.data(), static_cast<int>(strText.size()), nullptr, 0, nullptr, nullptr);
    if (cb <= 0) {
        return;
    }
    std::string strBytes(static_cast<std::size_t>(cb), '\0');
    WideCharToMultiByte(CP_UTF8, 0, strText.data(), static_cast<int>(strText.size()), strBytes.data(), cb, nullptr, nullptr);
    DWORD cbWritten = 0;
    WriteFile(hErr, strBytes.data(), static_cast<DWORD>(strBytes.size()), &cbWritten, nullptr);
}

// Windows takes the package from beside the program or from the command
// line only.
bool ChoosePackageFile(std::wstring&)
{
    return false;
}
