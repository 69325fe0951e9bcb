#pragma once
// What each platform folder of the application layer defines, in one file
// named after this header (app/win32/AppPlatform.cpp,
// app/linux/AppPlatform.cpp), besides the program entry of each platform
// (app/<platform>/Main.cpp).

#include <cstdint>
#include <string>

// The user's interface language as a 16-bit Windows language id:
// GetUserDefaultUILanguage on Windows; on Linux the user's locale
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) mapped to the same ids.
std::uint16_t GetUserUiLanguage();

// A path as the user gave it, made full against the folder the program was
// started in (GetFullPathNameW on Windows). An empty path stays empty.
std::wstring GetFullPath(const std::wstring& strPath);

// Writes a text to the process's standard error, when it has one.
void WriteStandardError(const std::wstring& strText);

// Asks the user for a firmware package with the desktop's file chooser
// (*.bin files), over the main window; strPath, when not empty, is the
// previous pick, and the chooser opens in its folder. True with the full
// path of the picked file in strPath; false when the user cancels, and
// always on Windows, where the package is only ever taken from beside the
// program or from the command line.
bool ChoosePackageFile(std::wstring& strPath);
