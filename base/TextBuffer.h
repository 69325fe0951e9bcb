#pragma once
// Writing into the fixed text buffers of the application state. A text that
// does not fit is never cut short: the write fails and the buffer keeps its
// old content.

#include <cstddef>
#include <initializer_list>
#include <string_view>

// Joins the pieces into pszDest, whose capacity cchDest counts the
// terminator. False, with pszDest unchanged, when they do not fit.
bool JoinText(wchar_t* pszDest, std::size_t cchDest, std::initializer_list<std::wstring_view> pieces) noexcept;

template <std::size_t N>
bool JoinText(wchar_t (&szDest)[N], std::initializer_list<std::wstring_view> pieces) noexcept
{
    return JoinText(szDest, N, pieces);
}
