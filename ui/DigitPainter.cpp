#include "ui/DigitPainter.h"

#include <algorithm>

namespace {

// Segments: a top, b upper right, c lower right, d bottom, e lower left,
// f upper left, g middle.
enum : unsigned { SA = 1, SB = 2, SC = 4, SD = 8, SE = 16, SF = 32, SG = 64 };
constexpr unsigned DIGIT_SEGMENTS[10] = {
    SA | SB | SC | SD | SE | SF,      SB | SC,           SA | SB | SG | SE | SD, SA | SB | SG | SC | SD,
    SF | SG | SB | SC,                SA | SF | SG | SC | SD, SA | SF | SG | SE | SC | SD, SA | SB | SC,
    SA | SB | SC | SD | SE | SF | SG, SA | SB | SC | SD | SF | SG,
};

struct SMetrics {
    int cy;      // glyph height
    int cxDigit; // a digit's width
    int t;       // stroke
    int gap;     // between glyphs
};

int GlyphWidth(wchar_t ch, const SMetrics& m)
{
    if (ch == L'1')
        return 2 * m.t;  // its two segments only, as text sets it
    if (ch >= L'0' && ch <= L'9')
        return m.cxDigit;
    if (ch == L'.')
        return m.t;
    if (ch == L'%')
        return m.cxDigit + m.t;
    if (ch == L's')
        return m.cxDigit * 3 / 4;
    return -1;
}

void Fill(CFwDC& dc, int x, int y, int cx, int cy, std::uint32_t dwRgb)
{
    if (cx > 0 && cy > 0)
        dc.FillSolidRect(FW_RECT{x, y, x + cx, y + cy}, dwRgb);
}

void DrawSegments(CFwDC& dc, int x, int y, int cx, int cy, int t, unsigned nSegs, std::uint32_t dwRgb)
{
    const int yMid = y + (cy - t) / 2;
    if (nSegs & SA) Fill(dc, x, y, cx, t, dwRgb);
    if (nSegs & SG) Fill(dc, x, yMid, cx, t, dwRgb);
    if (nSegs & SD) Fill(dc, x, y + cy - t, cx, t, dwRgb);
    if (nSegs & SF) Fill(dc, x, y, t, yMid - y + t, dwRgb);
    if (nSegs & SB) Fill(dc, x + cx - t, y, t, yMid - y + t, dwRgb);
    if (nSegs & SE) Fill(dc, x, yMid, t, y + cy - yMid, dwRgb);
    if (nSegs & SC) Fill(dc, x + cx - t, yMid, t, y + cy - yMid, dwRgb);
}

void DrawGlyph(CFwDC& dc, wchar_t ch, int x, int y, const SMetrics& m, std::uint32_t dwRgb)
{
    if (ch >= L'0' && ch <= L'9') {
        DrawSegments(dc, x, y, GlyphWidth(ch, m), m.cy, m.t, DIGIT_SEGMENTS[ch - L'0'], dwRgb);
    } else if (ch == L'.') {
        Fill(dc, x, y + m.cy - m.t, m.t, m.t, dwRgb);
    } else if (ch == L's') {
        // A small 5 in the lower two thirds.
        const int cy = m.cy * 2 / 3;
        DrawSegments(dc, x, y + m.cy - cy, GlyphWidth(ch, m), cy, m.t, DIGIT_SEGMENTS[5], dwRgb);
    } else if (ch == L'%') {
        // Two small boxes and a stepped stroke between them.
        const int cx = GlyphWidth(ch, m);
        const int nBox = std::max(m.t, cx / 4);
        Fill(dc, x, y, nBox, nBox, dwRgb);
        Fill(dc, x + cx - nBox, y + m.cy - nBox, nBox, nBox, dwRgb);
        const int nSteps = std::max(1, m.cy / m.t);
        for (int i = 0; i < nSteps; ++i) {
            const int yStep = y + m.cy - (i + 1) * m.cy / nSteps;
            const int xStep = x + i * (cx - m.t) / nSteps;
            Fill(dc, xStep, yStep, m.t, m.cy / nSteps + 1, dwRgb);
        }
    }
}

} // namespace

void DrawDigits(CFwDC& dc, const FW_RECT& rc, std::wstring_view strText, std::uint32_t dwRgb)
{
    if (rc.Width() <= 0 || rc.Height() <= 0)
        return;
    // Glyphs take three quarters of the height, a digit about half as wide.
    SMetrics m{};
    m.cy = std::max(5, rc.Height() * 3 / 4);
    m.cxDigit = std::max(3, m.cy / 2);
    m.t = std::max(1, m.cy / 8);
    m.gap = std::max(1, m.t);
    int cxAll = 0;
    int nGlyphs = 0;
    for (const wchar_t ch : strText) {
        const int cx = GlyphWidth(ch, m);
        if (cx >= 0) {
            cxAll += cx;
            ++nGlyphs;
        }
    }
    if (nGlyphs == 0)
        return;
    cxAll += (nGlyphs - 1) * m.gap;
    // Too wide: shrink to fit.
    if (cxAll > rc.Width()) {
        const int nScaleNum = rc.Width();
        const int nScaleDen = cxAll;
        m.cy = std::max(3, m.cy * nScaleNum / nScaleDen);
        m.cxDigit = std::max(2, m.cy / 2);
        m.t = std::max(1, m.cy / 8);
        m.gap = std::max(1, m.t);
        cxAll = (nGlyphs - 1) * m.gap;
        for (const wchar_t ch : strText)
            cxAll += std::max(0, GlyphWidth(ch, m));
    }
    int x = rc.left + (rc.Width() - cxAll) / 2;
    const int y = rc.top + (rc.Height() - m.cy) / 2;
    for (const wchar_t ch : strText) {
        const int cx = GlyphWidth(ch, m);
        if (cx < 0)
            continue;
        DrawGlyph(dc, ch, x, y, m, dwRgb);
        x += cx + m.gap;
    }
}
