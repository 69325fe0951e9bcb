#pragma once
// What each platform folder of the application layer defines, in one file
// named after this header (app/win32/AppPlatform.cpp,
// app/linux/AppPlatform.cpp), besides the program entry of each platform
// (app/<platform>/Main.cpp).

#include <cstdint>

// The user's interface language as a 16-bit Windows language id:
// GetUserDefaultUILanguage on Windows; on Linux the user's locale
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) mapped to the same ids.
std::uint16_t GetUserUiLanguage();
