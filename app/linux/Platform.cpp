/*
 * Reads the running program's path from /proc as wide text.
 */
#include "app/Platform.h"

#include "app/linux/Utf8.h"

#include <unistd.h>

#include <climits>

const wchar_t PATH_SEPARATOR = L'/';

bool GetModulePath(std::wstring& strPath)
{
    char szPath[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", szPath, sizeof szPath);
    // readlink truncates silently, so a completely filled buffer counts as failure and strPath
    // stays untouched.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof szPath) {
        return false;
    }
    strPath = WidenUtf8(std::string_view(szPath, static_cast<std::size_t>(n)));
    return true;
}
