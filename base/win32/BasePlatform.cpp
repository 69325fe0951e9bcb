#include "base/BasePlatform.h"

#include <windows.h>

const wchar_t PATH_SEPARATOR = L'\\';

bool GetModulePath(std::wstring& strPath)
{
    wchar_t szPath[MAX_PATH] = {};
    const DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    // A full buffer means the path was cut; a cut path names the wrong folder.
    if (cch == 0 || cch >= MAX_PATH) {
        return false;
    }
    strPath.assign(szPath, cch);
    return true;
}

void DebugOutput(const wchar_t* pszText) noexcept
{
    if (pszText != nullptr) {
        OutputDebugStringW(pszText);
    }
}
