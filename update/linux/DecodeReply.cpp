#include "update/VersionCheck.h"

// Linux has no ANSI code page: every byte is read as Latin-1, so ASCII
// keeps its codes and no byte is dropped or merged.
std::wstring DecodeReplyText(const std::uint8_t* pBytes, std::uint32_t dwCount)
{
    std::wstring strText;
    strText.reserve(dwCount);
    for (std::uint32_t i = 0; i < dwCount; ++i) {
        strText.push_back(static_cast<wchar_t>(pBytes[i]));
    }
    return strText;
}
