/*
 * Adds up the lengths of the pieces before copying any, so a failed call has written nothing.
 */
#include "base/TextBuffer.h"

#include <algorithm>

bool JoinText(wchar_t* pszDest, std::size_t cchDest, std::initializer_list<std::wstring_view> pieces) noexcept
{
    std::size_t cchTotal = 0;
    for (std::wstring_view piece : pieces) {
        cchTotal += piece.size();
    }
    // Equality fails too: four characters need a capacity of five.
    if (pszDest == nullptr || cchTotal >= cchDest) {
        return false;
    }
    wchar_t* pszOut = pszDest;
    for (std::wstring_view piece : pieces) {
        pszOut = std::copy(piece.begin(), piece.end(), pszOut);
    }
    *pszOut = L'\0';
    return true;
}
