#pragma once
// Figures the program writes over its pictures: digits and a few symbols
// drawn as filled rectangles (seven segments), so they look the same on
// every backend and need no font. Words stay in the pictures.

#include <string_view>

#include "ui/fw/FwBackend.h"

// The colour of the figures (0xRRGGBB): the pictures' text grey.
inline constexpr unsigned DIGIT_COLOUR = 0x333333;

// Draws the text centred in rc, its glyphs as high as rc. Knows the digits
// 0-9, '.', '%', 's' and the space; anything else leaves a gap.
void DrawDigits(CFwDC& dc, const FW_RECT& rc, std::wstring_view strText);

// The width DrawDigits takes for strText at glyph height cy.
int DigitsWidth(int cy, std::wstring_view strText);
