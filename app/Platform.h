#pragma once
// Small services whose form differs per platform; each platform folder
// (app/win32, app/linux) defines them.

#include <string>

// The separator that the platform's file paths use.
extern const wchar_t PATH_SEPARATOR;

// Full path of the running program's executable. False when it cannot be
// obtained whole; never a shortened path.
bool GetModulePath(std::wstring& strPath);
