#pragma once
// The glyph strips the program composes its figures from (see
// resources/FigureStrip.h).

#include <string>

#include "TextTable.h"
#include "resources/ImageIds.h"

// The window shows the pictures at these scales (the main window 693 pixels
// wide, the pop-up 483): text sizes are checked there.
inline constexpr double MAIN_SHOWN = 693.0 / CX_FULL_IMAGE;
inline constexpr double POP_SHOWN = 483.0 / CX_POPUP_IMAGE;
// The version box's caption, in the pictures' pixels: the version's figures
// are set at its size and weight.
inline constexpr double VERSION_CAPTION_SIZE = 26;

// Draws the strip of every language into <images dir>/<block>/24.png and
// writes where its cells lie to <images dir>/FigureStrips.h.
void RenderFigureStrips(const TextTable& table, const std::string& imagesDir);

// The text of a figure in a language's format (figure.percent or
// figure.seconds of the table, "#" the number), as the program composes it.
std::string FormatFigure(const TextTable& table, const Language& lang, const std::string& key, int n);
