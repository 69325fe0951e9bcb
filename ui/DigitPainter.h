#pragma once
// Figures the program writes into its pictures (a version, a percentage,
// seconds), drawn from a built-in segment table with solid rectangles so
// that every backend draws the same pixels.

#include <cstdint>
#include <string_view>

#include "ui/fw/FwBackend.h"

inline constexpr std::uint32_t DIGIT_COLOUR = 0x202020;

// Draws the text centred in rc, as large as rc's height allows. Digits,
// '.', '%' and 's' are drawn; any other character is left out.
void DrawDigits(CFwDC& dc, const FW_RECT& rc, std::wstring_view strText, std::uint32_t dwRgb = DIGIT_COLOUR);
