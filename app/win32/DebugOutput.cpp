/*
 * Passes text to the Windows debugger output, ignoring a null pointer.
 */
#include "app/DebugOutput.h"

#include <windows.h>

void DebugOutput(const wchar_t* pszText) noexcept
{
    if (pszText != nullptr) {
        OutputDebugStringW(pszText);
    }
}
