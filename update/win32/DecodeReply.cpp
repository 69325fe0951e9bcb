#include "update/VersionCheck.h"

#include <windows.h>

// The reply in the thread's ANSI code page, over exactly the bytes read
// (a zero byte is a character too).
std::wstring DecodeReplyText(const std::uint8_t* pBytes, std::uint32_t dwCount)
{
    if (dwCount == 0) {
        return {};
    }
    const auto* pszBytes = reinterpret_cast<const char*>(pBytes);
    const int cchText = ::MultiByteToWideChar(CP_THREAD_ACP, 0, pszBytes, static_cast<int>(dwCount), nullptr, 0);
    if (cchText <= 0) {
        return {};
    }
    std::wstring strText(static_cast<std::size_t>(cchText), L'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, pszBytes, static_cast<int>(dwCount), strText.data(), cchText);
    return strText;
}
