#pragma once
// What each platform folder of the base layer (base/win32, base/linux)
// defines. Nothing else in those folders is reachable from portable code.

#include <string>

// The separator that the platform's file paths use.
extern const wchar_t PATH_SEPARATOR;

// Full path of the running program's executable. False when it cannot be
// obtained whole; never a shortened path.
bool GetModulePath(std::wstring& strPath);

// Writes a zero-terminated wide text to the platform's debugger output:
// OutputDebugStringW on Windows, standard error (UTF-8, one write per text
// so that lines of different threads stay whole) on Linux. A null text
// writes nothing. Diagnostics for developers: the wizard never shows text.
void DebugOutput(const wchar_t* pszText) noexcept;
