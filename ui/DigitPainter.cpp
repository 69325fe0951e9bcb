#include "ui/DigitPainter.h"

#include <algorithm>
#include <cstdint>

namespace {

// Segments: bit 0 top, 1 top right, 2 bottom right, 3 bottom, 4 bottom
// left, 5 top left, 6 middle.
constexpr std::uint8_t SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

struct SMetrics {
    int cy;      // glyph height
    int cx;      // digit width
    int nThick;  // stroke
    int nGap;    // between glyphs
};

SMetrics Metrics(int cy)
{
    const int nThick = std::max(1, cy / 8);
    return SMetrics{cy, std::max(3, cy * 11 / 20), nThick, std::max(1, cy / 5)};
}

int GlyphWidth(const SMetrics& m, wchar_t ch)
{
    switch (ch) {
    case L'.':
        return m.nThick;
    case L'1':
        return m.nThick;  // only its stroke: no blank before it
    case L'%':
        return m.cx * 3 / 2;
    case L' ':
        return m.cx / 2;
    case L's':
        return m.cx * 4 / 5;
    default:
        return m.cx;
    }
}

void DrawSegments(CFwDC& dc, int x, int y, int cx, int cy, int nThick, unsigned nBits)
{
    const int yMid = y + (cy - nThick) / 2;
    const FW_RECT arrRects[7] = {
        {x, y, x + cx, y + nThick},
        {x + cx - nThick, y, x + cx, yMid + nThick},
        {x + cx - nThick, yMid, x + cx, y + cy},
        {x, y + cy - nThick, x + cx, y + cy},
        {x, yMid, x + nThick, y + cy},
        {x, y, x + nThick, yMid + nThick},
        {x, yMid, x + cx, yMid + nThick},
    };
    for (int i = 0; i < 7; ++i)
        if ((nBits >> i) & 1u)
            dc.FillSolidRect(arrRects[i], DIGIT_COLOUR);
}

void DrawPercent(CFwDC& dc, int x, int y, const SMetrics& m)
{
    const int cx = GlyphWidth(m, L'%');
    const int nRing = std::max(m.nThick * 3, m.cy / 3);
    DrawSegments(dc, x, y, nRing, nRing, m.nThick, 0x3F);
    DrawSegments(dc, x + cx - nRing, y + m.cy - nRing, nRing, nRing, m.nThick, 0x3F);
    // The stroke from bottom left to top right, in steps one stroke high.
    for (int yStep = 0; yStep < m.cy; yStep += m.nThick) {
        const int xStep = x + (cx - m.nThick) * (m.cy - m.nThick - yStep) / std::max(1, m.cy - m.nThick);
        dc.FillSolidRect(FW_RECT{xStep, y + yStep, xStep + m.nThick, y + std::min(m.cy, yStep + m.nThick)},
                         DIGIT_COLOUR);
    }
}

}  // namespace

int DigitsWidth(int cy, std::wstring_view strText)
{
    const SMetrics m = Metrics(cy);
    int cx = 0;
    for (const wchar_t ch : strText)
        cx += GlyphWidth(m, ch) + m.nGap;
    return strText.empty() ? 0 : cx - m.nGap;
}

void DrawDigits(CFwDC& dc, const FW_RECT& rc, std::wstring_view strText)
{
    if (rc.Height() < 5 || strText.empty())
        return;
    const SMetrics m = Metrics(rc.Height());
    int x = rc.left + (rc.Width() - DigitsWidth(m.cy, strText)) / 2;
    const int y = rc.top;
    for (const wchar_t ch : strText) {
        if (ch >= L'0' && ch <= L'9') {
            DrawSegments(dc, x, y, GlyphWidth(m, ch), m.cy, m.nThick, SEGMENTS[ch - L'0']);
        } else if (ch == L'.') {
            dc.FillSolidRect(FW_RECT{x, y + m.cy - m.nThick, x + m.nThick, y + m.cy}, DIGIT_COLOUR);
        } else if (ch == L'%') {
            DrawPercent(dc, x, y, m);
        } else if (ch == L's') {
            // A small five on the lower part: the seconds' unit.
            const int cy = m.cy * 3 / 5;
            DrawSegments(dc, x, y + m.cy - cy, GlyphWidth(m, L's'), cy, m.nThick, 0x6D);
        }
        x += GlyphWidth(m, ch) + m.nGap;
    }
}
