#include "Figures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "Drawing.h"
#include "resources/FigureStrip.h"
#include "resources/ImageIds.h"

namespace {

// What a format puts around its number: the unit (everything but the
// number, spaces and the percent sign) and whether it has a space.
std::string UnitOf(const std::string& format)
{
    std::string unit;
    for (char ch : format) {
        if (ch != '#' && ch != ' ' && ch != '~' && ch != '%') {
            unit += ch;
        }
    }
    return unit;
}

struct Glyph {
    PangoLayout* layout = nullptr;
    int advance = 0, baseline = 0;
    PangoRectangle ink{};
};

struct Row {
    std::vector<Glyph> glyphs;
    FIGURE_ROW row{};
    int baseline = 0;  // from the row's top
};

Row MeasureRow(cairo_t* cr, const Language& lang, const std::vector<std::string>& texts, double size, bool bold,
               const std::string& what)
{
    Row r;
    int top = 0, bottom = 0, digitTop = 0, digitBottom = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Glyph g;
        g.layout = MakeLineLayout(cr, lang, texts[i], size, bold, what + " glyph \"" + texts[i] + "\"");
        PangoRectangle logical;
        pango_layout_get_pixel_extents(g.layout, &g.ink, &logical);
        g.baseline = pango_layout_get_baseline(g.layout) / PANGO_SCALE;
        g.advance = logical.width;
        const int inkTop = g.ink.y - g.baseline, inkBottom = g.ink.y + g.ink.height - g.baseline;
        if (g.ink.height > 0) {
            top = std::min(top, inkTop);
            bottom = std::max(bottom, inkBottom);
        }
        if (i < 10) {
            digitTop = std::min(digitTop, inkTop);
            digitBottom = std::max(digitBottom, inkBottom);
        }
        r.glyphs.push_back(g);
    }
    // A pixel of white around the ink, so no edge of a glyph is cut.
    r.baseline = 1 - top;
    r.row.cy = bottom - top + 2;
    r.row.yInkTop = r.baseline + digitTop;
    r.row.yInkBottom = r.baseline + digitBottom;
    int x = 0;
    for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
        const Glyph& g = r.glyphs[i];
        const int shift = std::max(0, -g.ink.x);
        r.row.arrCells[i] = {x, std::max(g.advance + shift, shift + g.ink.x + g.ink.width)};
        x += r.row.arrCells[i].cx;
    }
    return r;
}

int RowWidth(const Row& r)
{
    const FIGURE_CELL& last = r.row.arrCells[FIG_GLYPHS - 1];
    return last.x + last.cx;
}

}  // namespace

std::string FormatFigure(const TextTable& table, const Language& lang, const std::string& key, int n)
{
    std::string out;
    for (char ch : table.Get(key, lang.code)) {
        if (ch == '#') {
            out += std::to_string(n);
        } else {
            out += ch == '~' ? ' ' : ch;
        }
    }
    return out;
}

void RenderFigureStrips(const TextTable& table, const std::string& imagesDir)
{
    std::string entries;
    for (const Language& lang : Languages()) {
        char block[8];
        std::snprintf(block, sizeof block, "%04X", lang.base);
        const std::string what = lang.code + " block " + block + " figures";
        const std::string format = table.Get("figure.seconds", lang.code);
        const std::string unit = UnitOf(format);
        if (unit.empty() || UnitOf(table.Get("figure.percent", lang.code)) != "") {
            ReportProblem(what + ": figure.seconds needs a unit, figure.percent only \"#\", \"%\" and a space");
        }
        std::vector<std::string> texts;
        for (char d = '0'; d <= '9'; ++d) {
            texts.emplace_back(1, d);
        }
        // French sets a narrow no-break space before % and units.
        texts.insert(texts.end(), {".", "%", lang.code == "fr" ? "\u202F" : "\u00A0", unit});
        static_assert(FIG_GLYPHS == 14);
        // Measured on a scratch surface, then drawn at the strip's size.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* scr = cairo_create(scratch);
        Row rows[FIGURE_STYLES] = {
            MeasureRow(scr, lang, texts, BODY_SHOWN_PX, false, what),
            MeasureRow(scr, lang, texts, VERSION_CAPTION_SIZE * MAIN_SHOWN, true, what),
        };
        rows[1].row.y = rows[0].row.cy;
        const int w = std::max(RowWidth(rows[0]), RowWidth(rows[1]));
        const int h = rows[1].row.y + rows[1].row.cy;
        Canvas cv(w, h);
        cv.KeepExactPixels();
        cairo_t* cr = cv.cr();
        SetColor(cr, pal::WHITE);
        cairo_paint(cr);
        SetColor(cr, pal::TEXT);
        char line[1024];
        std::snprintf(line, sizeof line, "    {0x%s, {", block);
        entries += line;
        for (Row& r : rows) {
            for (int i = 0; i < FIG_GLYPHS; ++i) {
                const Glyph& g = r.glyphs[static_cast<std::size_t>(i)];
                // The same layout, redrawn on the strip's surface.
                PangoLayout* layout = pango_layout_copy(g.layout);
                pango_cairo_update_layout(cr, layout);
                const int shift = std::max(0, -g.ink.x);
                cairo_move_to(cr, r.row.arrCells[i].x + shift, r.row.y + r.baseline - g.baseline);
                pango_cairo_show_layout(cr, layout);
                g_object_unref(layout);
                g_object_unref(g.layout);
            }
            std::snprintf(line, sizeof line, "{%d, %d, %d, %d, {", r.row.y, r.row.cy, r.row.yInkTop, r.row.yInkBottom);
            entries += line;
            for (int i = 0; i < FIG_GLYPHS; ++i) {
                std::snprintf(line, sizeof line, "%s{%d, %d}", i ? ", " : "", r.row.arrCells[i].x,
                              r.row.arrCells[i].cx);
                entries += line;
            }
            entries += &r == &rows[0] ? "}}, " : "}}";
        }
        entries += "}},\n";
        cairo_destroy(scr);
        cairo_surface_destroy(scratch);
        char file[32];
        std::snprintf(file, sizeof file, "/%s/%02u.png", block, IMG_FIGURES);
        cv.Save(imagesDir + file);
    }
    const std::string path = imagesDir + "/FigureStrips.h";
    std::ofstream out(path);
    out << "#pragma once\n"
           "// Generated with the glyph strips (<block>/24.png) by tools/artgen\n"
           "// (scripts/make-artwork); do not edit. Where each strip's cells lie, in\n"
           "// the order and rows of resources/FigureStrip.h.\n\n"
           "#include \"resources/FigureStrip.h\"\n\n"
           "// One line per block: its two rows, each {y, cy, ink top, ink bottom,\n"
           "// {x, cx} of every cell}.\n"
           "// clang-format off\n"
           "inline constexpr FIGURE_STRIP ARR_FIGURE_STRIPS[] = {\n"
        << entries << "};\n// clang-format on\n";
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}
