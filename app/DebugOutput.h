#pragma once
// Diagnostics for developers. The wizard itself never shows text.

// Writes a zero-terminated wide text to the platform's debugger output:
// OutputDebugStringW on Windows, standard error (UTF-8) on Linux. A null
// text writes nothing.
void DebugOutput(const wchar_t* pszText) noexcept;
