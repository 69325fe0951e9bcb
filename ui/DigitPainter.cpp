/*
 * Formats numbers for a language and draws them from that language's strip of ready-made glyphs. A
 * text is first turned into cell indexes by FigureGlyphs; measuring and drawing both walk that
 * same list, so the centring agrees with what is drawn. The cell table and the strip picture must
 * belong to the same language block, which the constructor sees to.
 */
#include "ui/DigitPainter.h"

#include <algorithm>
#include <iterator>

#include "resources/ImageStore.h"
#include "resources/TextTable.h"
#include "resources/images/FigureStrips.h"

const FIGURE_STRIP* FindFigureStrip(std::uint16_t wLangBase) noexcept
{
    const auto it = std::find_if(std::begin(ARR_FIGURE_STRIPS), std::end(ARR_FIGURE_STRIPS),
                                 [wLangBase](const FIGURE_STRIP& strip) { return strip.wLangBase == wLangBase; });
    return it != std::end(ARR_FIGURE_STRIPS) ? &*it : nullptr;
}

namespace {

std::wstring Format(std::string_view strKey, const wchar_t* pszFallback, int n, std::uint16_t wLangBase)
{
    std::wstring strFormat = LoadText(strKey, wLangBase);
    // A format without "#" would drop the number, so the fallback takes its place. Each "#" is
    // replaced: "#%" with 50 gives "50%".
    if (strFormat.find(L'#') == std::wstring::npos)
        strFormat = pszFallback;
    std::wstring str;
    for (const wchar_t ch : strFormat) {
        if (ch == L'#')
            str += std::to_wstring(n);
        else
            str += ch;
    }
    return str;
}

bool IsFigureSpace(wchar_t ch) noexcept
{
    return ch == L' ' || ch == L'\u00A0' || ch == L'\u202F';
}

std::uint16_t ChosenBlock() noexcept
{
    // Image ids are a block's base plus the picture's id, so taking IMG_FIGURES off the mapped id
    // leaves the base of the block in use.
    return static_cast<std::uint16_t>(MapImageId(IMG_FIGURES) - IMG_FIGURES);
}

}  // namespace

std::wstring FormatPercent(int nPercent, std::uint16_t wLangBase)
{
    return Format("figure.percent", L"#%", nPercent, wLangBase);
}

std::wstring FormatSeconds(int nSeconds, std::uint16_t wLangBase)
{
    return Format("figure.seconds", L"# s", nSeconds, wLangBase);
}

std::wstring FormatPercent(int nPercent)
{
    return FormatPercent(nPercent, ChosenBlock());
}

std::wstring FormatSeconds(int nSeconds)
{
    return FormatSeconds(nSeconds, ChosenBlock());
}

std::vector<int> FigureGlyphs(std::wstring_view strText)
{
    std::vector<int> listGlyphs;
    bool bInUnit = false;
    for (const wchar_t ch : strText) {
        const bool bUnit = !(ch >= L'0' && ch <= L'9') && ch != L'.' && ch != L'%' && !IsFigureSpace(ch);
        // Only the first character of a run adds the unit's cell, as the unit is one drawn piece:
        // "12 sec" gives 1, 2, space, unit.
        if (bUnit && !bInUnit)
            listGlyphs.push_back(FIG_UNIT);
        bInUnit = bUnit;
        if (bUnit)
            continue;
        // The digits' cells must follow one another from FIG_DIGIT_0 on, since the index is
        // computed from the character.
        listGlyphs.push_back(ch >= L'0' && ch <= L'9' ? FIG_DIGIT_0 + (ch - L'0')
                             : ch == L'.'             ? FIG_DOT
                             : ch == L'%'             ? FIG_PERCENT
                                                      : FIG_SPACE);
    }
    return listGlyphs;
}

CFigureGlyphs::CFigureGlyphs() : CFigureGlyphs(ChosenBlock()) {}

CFigureGlyphs::CFigureGlyphs(std::uint16_t wLangBase) : m_pCells(FindFigureStrip(wLangBase))
{
    // Without cells the picture would be of no use, so it is not loaded and IsLoaded stays false.
    if (m_pCells != nullptr)
        m_pStrip = LoadPngBitmap(wLangBase + IMG_FIGURES);
}

CFigureGlyphs::~CFigureGlyphs() = default;

bool CFigureGlyphs::IsLoaded() const noexcept
{
    return m_pCells != nullptr && m_pStrip != nullptr && !m_pStrip->IsEmpty();
}

int CFigureGlyphs::Width(EFigureStyle eStyle, std::wstring_view strText) const noexcept
{
    // Needs the cell table only, so a width is given even when the strip picture failed to load.
    if (m_pCells == nullptr)
        return 0;
    const FIGURE_ROW& row = m_pCells->arrRows[static_cast<int>(eStyle)];
    int cx = 0;
    for (const int nGlyph : FigureGlyphs(strText))
        cx += row.arrCells[nGlyph].cx;
    return cx;
}

int CFigureGlyphs::Height(EFigureStyle eStyle) const noexcept
{
    return m_pCells != nullptr ? m_pCells->arrRows[static_cast<int>(eStyle)].cy : 0;
}

void CFigureGlyphs::Draw(CFwDC& dc, EFigureStyle eStyle, const FW_RECT& rc, std::wstring_view strText) const
{
    if (!IsLoaded() || rc.Width() <= 0 || rc.Height() <= 0)
        return;
    const FIGURE_ROW& row = m_pCells->arrRows[static_cast<int>(eStyle)];
    // A text wider than rc starts left of it, and both ends are cut about equally.
    int x = rc.left + (rc.Width() - Width(eStyle, strText)) / 2;
    // Centres the ink and not the cell: with rc 40 high and ink from 4 to 24, y is top + 20 - 14 =
    // top + 6, which puts the ink at 10 to 30.
    const int y = rc.top + rc.Height() / 2 - (row.yInkTop + row.yInkBottom) / 2;
    for (const int nGlyph : FigureGlyphs(strText)) {
        const FIGURE_CELL& cell = row.arrCells[nGlyph];
        // The cell's part that lies inside rc.
        const int xFrom = std::max(x, rc.left), xTo = std::min(x + cell.cx, rc.right);
        const int yFrom = std::max(y, rc.top), yTo = std::min(y + row.cy, rc.bottom);
        if (xFrom < xTo && yFrom < yTo) {
            // The source is cut by as much as the target, which keeps the copy unscaled: a cell 10
            // wide at strip position 50, drawn at x = -3 with rc.left = 0, copies 53 to 60 to x =
            // 0.
            const FW_RECT rcSource{cell.x + xFrom - x, row.y + yFrom - y, cell.x + xTo - x, row.y + yTo - y};
            dc.DrawBitmapPart(*m_pStrip, rcSource, xFrom, yFrom);
        }
        // Advances for a clipped cell too, so the following glyphs keep their places.
        x += cell.cx;
    }
}
