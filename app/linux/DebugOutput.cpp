#include "app/DebugOutput.h"

#include "app/linux/Utf8.h"

#include <unistd.h>

#include <cerrno>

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
