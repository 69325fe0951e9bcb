/*
 * Asks the kernel for the executable's path through its /proc link and writes diagnostics straight
 * to the standard error descriptor, with the UTF-8 helpers converting between bytes and wide text.
 */
#include "base/BasePlatform.h"

#include "base/linux/Utf8.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

const wchar_t PATH_SEPARATOR = L'/';

bool GetModulePath(std::wstring& strPath)
{
    char szPath[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", szPath, sizeof szPath);
    // readlink adds no terminator and cuts without an error, so a result that fills the buffer may
    // be incomplete.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof szPath) {
        return false;
    }
    strPath = WidenUtf8(std::string_view(szPath, static_cast<std::size_t>(n)));
    return true;
}

void DebugOutput(const wchar_t* pszText) noexcept
{
    if (pszText == nullptr) {
        return;
    }
    try {
        const std::string strBytes = NarrowUtf8(pszText);
        // One write per text keeps lines from different threads whole.
        std::size_t done = 0;
        while (done < strBytes.size()) {
            const ssize_t n = ::write(STDERR_FILENO, strBytes.data() + done, strBytes.size() - done);
            // A signal came before any byte was written, so the same rest is tried again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    } catch (...) {
        // Diagnostics must never take the program down.
    }
}
