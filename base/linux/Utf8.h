#pragma once
// Conversion between the system's byte strings (file names, environment)
// and the wide text the portable code uses.
//
// Linux file names are bytes, not always valid UTF-8. Bytes that do not
// form valid UTF-8 are carried as the characters U+DC80..U+DCFF and turned
// back into the same bytes, so every name survives a round trip.

#include <string>
#include <string_view>

std::wstring WidenUtf8(std::string_view strBytes);
std::string NarrowUtf8(std::wstring_view strText);
