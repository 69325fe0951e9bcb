#pragma once
// Figures the program writes over its pictures (the percent sent, the
// seconds of the settle wait, a version): composed from the language
// block's glyph strip (IMG_FIGURES, resources/FigureStrip.h), drawn in the
// pictures' own typeface by the artwork generator and copied pixel for
// pixel, so they look like the words around them and the same on every
// backend. The format of each language comes from its text table.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "resources/Bitmap.h"
#include "resources/FigureStrip.h"
#include "ui/fw/FwBackend.h"

// The pictures' text colour (0xRRGGBB), which the strip's glyphs are drawn
// in: the colour of their fully covered pixels.
inline constexpr unsigned DIGIT_COLOUR = 0x262B33;

// The strip's cells of a language block, or null when it has none.
const FIGURE_STRIP* FindFigureStrip(std::uint16_t wLangBase) noexcept;

// A figure in the chosen language's format: "50%", "%50", "50 %"; "9 s",
// "9 秒" (the text table's figure.percent and figure.seconds, "#" the
// number).
std::wstring FormatPercent(int nPercent);
std::wstring FormatSeconds(int nSeconds);
// The same in a given language block.
std::wstring FormatPercent(int nPercent, std::uint16_t wLangBase);
std::wstring FormatSeconds(int nSeconds, std::uint16_t wLangBase);

// The cells text is composed of: a digit, "." and "%" their own, a space
// (also a no-break one) the language's space, any other run of letters the
// unit.
std::vector<int> FigureGlyphs(std::wstring_view strText);

class CFigureGlyphs {
public:
    // The chosen language block's strip and cells.
    CFigureGlyphs();
    // A given block's (tests).
    explicit CFigureGlyphs(std::uint16_t wLangBase);
    ~CFigureGlyphs();
    CFigureGlyphs(const CFigureGlyphs&) = delete;
    CFigureGlyphs& operator=(const CFigureGlyphs&) = delete;

    // False without a strip for the language: nothing is drawn then.
    bool IsLoaded() const noexcept;
    // The width and height strText takes in a style, in pixels.
    int Width(EFigureStyle eStyle, std::wstring_view strText) const noexcept;
    int Height(EFigureStyle eStyle) const noexcept;
    // Draws strText centred in rc (the digits' ink on its middle), unscaled;
    // nothing of it lands outside rc.
    void Draw(CFwDC& dc, EFigureStyle eStyle, const FW_RECT& rc, std::wstring_view strText) const;

private:
    std::unique_ptr<CBitmap> m_pStrip;
    const FIGURE_STRIP* m_pCells = nullptr;
};
