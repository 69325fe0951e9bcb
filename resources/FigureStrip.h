#pragma once
// The figures the program writes over its pictures (the percent sent, the
// seconds of the settle wait, a version) are composed from a glyph strip,
// IMG_FIGURES of each language block, that the artwork generator draws in
// the pictures' own typeface and text colour: one row per style, one cell
// per glyph, at the size the window shows them, opaque on the white the
// figures stand on. The program copies the cells pixel for pixel, so every
// backend shows the same pixels. Where the cells lie is generated with the
// strips (resources/images/FigureStrips.h); the format of each language
// (50%, %50, 50 %, 9 s, 9 秒) is in its text table (figure.percent,
// figure.seconds: "#" stands for the number).

#include <cstdint>

// The cells of a row, in this order.
enum EFigureGlyph : int {
    FIG_DIGIT_0 = 0,  // 0 to 9 at 0 to 9
    FIG_DOT = 10,     // the decimal point of a version
    FIG_PERCENT = 11,
    FIG_SPACE = 12,  // the space the language puts between a number and its sign or unit
    FIG_UNIT = 13,   // the seconds' unit, one cell however many letters it has
    FIG_GLYPHS = 14
};

// The rows of a strip.
enum class EFigureStyle : int {
    Progress = 0,  // under the sending pop-up's bar: the body text's size
    Version = 1,   // in the restart band's version box: its caption's size and weight
};
inline constexpr int FIGURE_STYLES = 2;

struct FIGURE_CELL {
    int x;   // left edge in the strip
    int cx;  // width, which is also the advance to the next glyph
};

struct FIGURE_ROW {
    int y;           // top of the row in the strip
    int cy;          // height of the row
    int yInkTop;     // the digits' ink, from the row's top: the figures are
    int yInkBottom;  // centred on it
    FIGURE_CELL arrCells[FIG_GLYPHS];
};

struct FIGURE_STRIP {
    std::uint16_t wLangBase;
    FIGURE_ROW arrRows[FIGURE_STYLES];
};
