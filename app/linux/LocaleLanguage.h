#pragma once
// The user's interface language on Linux, read from the locale.

#include <cstdint>
#include <string_view>

// The Windows primary language id of a POSIX locale name such as
// "de_DE.UTF-8", "pt_BR", "zh_TW.Big5" or "fil_PH". C, POSIX, empty and
// unknown names give English (9).
std::uint16_t LangIdFromLocaleName(std::string_view strLocale) noexcept;

// The language id the user's locale asks for, with the usual precedence:
// the first entry of LANGUAGE that names a known language (unless the
// messages locale is C or POSIX, where LANGUAGE does not apply), then
// LC_ALL, LC_MESSAGES and LANG, the first that is set and not empty.
// getenv is passed in so the rule can be tested without the real environment.
using PFN_GETENV = const char* (*)(const char*);
std::uint16_t LangIdFromEnvironment(PFN_GETENV pfnGetEnv) noexcept;
