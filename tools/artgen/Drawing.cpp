#include "Drawing.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <iostream>
#include <stdexcept>

static int g_nProblems = 0;

void ReportProblem(const std::string& what)
{
    ++g_nProblems;
    std::cerr << "artgen: " << what << "\n";
}

int ProblemCount()
{
    return g_nProblems;
}

void SetColor(cairo_t* cr, Rgb c, double alpha)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

std::string ToMarkup(const std::string& text, const std::vector<std::pair<std::string, std::string>>& bold)
{
    gchar* esc = g_markup_escape_text(text.c_str(), -1);
    std::string s = esc;
    g_free(esc);
    for (const auto& [key, value] : bold) {
        gchar* v = g_markup_escape_text(value.c_str(), -1);
        const std::string rep = std::string("<b>") + v + "</b>";
        g_free(v);
        const std::string pat = "{" + key + "}";
        for (auto pos = s.find(pat); pos != std::string::npos; pos = s.find(pat, pos + rep.size())) {
            s.replace(pos, pat.size(), rep);
        }
    }
    if (s.find('{') != std::string::npos) {
        throw std::runtime_error("unknown placeholder in: " + text);
    }
    return s;
}

namespace {

PangoLayout* MakeLayout(cairo_t* cr, const Language& lang, const std::string& markup, double size, bool bold,
                        double width, PangoAlignment align, double lineSpacing)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* ctx = pango_layout_get_context(layout);
    pango_context_set_language(ctx, pango_language_from_string(lang.pango.c_str()));
    cairo_font_options_t* opts = cairo_font_options_create();
    // Hinted glyphs at whole-pixel positions: crisper, and identical
    // letters are identical pixels, which keeps the files small.
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, opts);
    cairo_font_options_destroy(opts);
    pango_layout_context_changed(layout);

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, lang.family.c_str());
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_language_new(pango_language_from_string(lang.pango.c_str())));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    pango_layout_set_line_spacing(layout, static_cast<float>(lineSpacing));
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout, align);
    pango_layout_set_markup(layout, markup.c_str(), -1);
    return layout;
}

// Logical size, and the ink extent too: a word wider than the box shows up
// as a line wider than the layout's width.
void Measure(PangoLayout* layout, double& w, double& h)
{
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    w = std::max<double>(logical.width, ink.x + ink.width);
    h = std::max<double>(logical.height, ink.y + ink.height);
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoRectangle li, ll;
        pango_layout_iter_get_line_extents(it, &li, &ll);
        w = std::max(w, (ll.x + ll.width) / static_cast<double>(PANGO_SCALE));
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
}

void CheckGlyphs(PangoLayout* layout, const std::string& what)
{
    const int n = pango_layout_get_unknown_glyphs_count(layout);
    if (n > 0) {
        ReportProblem(what + ": " + std::to_string(n) + " missing glyph(s)");
    }
}

}  // namespace

double DrawText(cairo_t* cr, const Language& lang, const std::string& markup, Box box, const TextStyle& style,
                const std::string& what)
{
    bool oneLine = style.oneLineFirst;
    for (double scale = 1.0;; scale -= 0.025) {
        bool last = scale - 0.025 < style.minScale - 1e-9;
        PangoLayout* layout = MakeLayout(cr, lang, markup, style.size * scale, style.bold, box.w, style.align,
                                         style.lineSpacing);
        if (oneLine) {
            pango_layout_set_width(layout, -1);
        }
        double w = 0, h = 0;
        Measure(layout, w, h);
        const bool fits = w <= box.w + 0.5 && h <= box.h + 0.5;
        if (!fits && last && oneLine) {
            // Too long for one line even at the smallest size: wrap instead.
            oneLine = false;
            scale = 1.0 + 0.025;
            g_object_unref(layout);
            continue;
        }
        if (fits && oneLine) {
            // One line at the box's alignment.
            pango_layout_set_width(layout, static_cast<int>(box.w * PANGO_SCALE));
        }
        if (fits || last) {
            if (!fits) {
                ReportProblem(what + ": does not fit " + std::to_string(int(box.w)) + "x" +
                              std::to_string(int(box.h)) + " (needs " + std::to_string(int(w)) + "x" +
                              std::to_string(int(h)) + ")");
            }
            CheckGlyphs(layout, what);
            double y = box.y;
            if (style.valign == VAlign::Middle) {
                y += (box.h - h) / 2;
            } else if (style.valign == VAlign::Bottom) {
                y += box.h - h;
            }
            SetColor(cr, style.color);
            cairo_move_to(cr, box.x, y);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            return h;
        }
        g_object_unref(layout);
    }
}

void DrawParagraphs(cairo_t* cr, const Language& lang, const std::string& markup, Box box, double size,
                    const std::string& what)
{
    std::vector<std::string> paras;
    std::size_t start = 0;
    for (;;) {
        const auto nl = markup.find('\n', start);
        paras.push_back(markup.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) {
            break;
        }
        start = nl + 1;
    }
    const double minScale = 0.8;
    for (double scale = 1.0;; scale -= 0.025) {
        const bool last = scale - 0.025 < minScale - 1e-9;
        const double s = size * scale;
        const double indent = 1.75 * s;
        const double gap = 0.6 * s;
        std::vector<PangoLayout*> layouts;
        std::vector<int> numbers;
        double total = 0, widest = 0;
        for (const auto& p : paras) {
            int number = 0;
            std::string text = p;
            if (p.size() > 2 && std::isdigit(static_cast<unsigned char>(p[0])) && p[1] == '.' && p[2] == ' ') {
                number = p[0] - '0';
                text = p.substr(3);
            }
            const double width = box.w - (number ? indent : 0);
            PangoLayout* layout = MakeLayout(cr, lang, text, s, false, width, PANGO_ALIGN_LEFT, 1.25);
            double w = 0, h = 0;
            Measure(layout, w, h);
            widest = std::max(widest, w - width);
            total += h + (layouts.empty() ? 0 : gap);
            layouts.push_back(layout);
            numbers.push_back(number);
        }
        const bool fits = widest <= 0.5 && total <= box.h + 0.5;
        if (fits || last) {
            if (!fits) {
                ReportProblem(what + ": does not fit " + std::to_string(int(box.w)) + "x" +
                              std::to_string(int(box.h)) + " (needs " + std::to_string(int(total)) + " high)");
            }
            double y = box.y;
            for (std::size_t i = 0; i < layouts.size(); ++i) {
                CheckGlyphs(layouts[i], what);
                double w = 0, h = 0;
                Measure(layouts[i], w, h);
                double x = box.x;
                if (numbers[i] != 0) {
                    // Badge centred on the first line.
                    PangoLayoutIter* it = pango_layout_get_iter(layouts[i]);
                    PangoRectangle li, ll;
                    pango_layout_iter_get_line_extents(it, &li, &ll);
                    const int baseline = pango_layout_iter_get_baseline(it);
                    pango_layout_iter_free(it);
                    (void)baseline;
                    const double cy = y + (ll.y + ll.height / 2.0) / PANGO_SCALE;
                    const double r = 0.68 * s;
                    SetColor(cr, pal::BLUE);
                    cairo_arc(cr, x + r, cy, r, 0, 2 * M_PI);
                    cairo_fill(cr);
                    Language latin = lang;
                    const std::string digit = std::to_string(numbers[i]);
                    PangoLayout* num = MakeLayout(cr, latin, digit, 0.85 * s, true, 2 * r, PANGO_ALIGN_CENTER, 1.0);
                    double nw = 0, nh = 0;
                    Measure(num, nw, nh);
                    SetColor(cr, pal::WHITE);
                    cairo_move_to(cr, x, cy - nh / 2);
                    pango_cairo_show_layout(cr, num);
                    g_object_unref(num);
                    x += indent;
                }
                SetColor(cr, pal::TEXT);
                cairo_move_to(cr, x, y);
                pango_cairo_show_layout(cr, layouts[i]);
                y += h + gap;
            }
            for (auto* l : layouts) {
                g_object_unref(l);
            }
            return;
        }
        for (auto* l : layouts) {
            g_object_unref(l);
        }
    }
}

void DrawBackground(cairo_t* cr, int w, int h)
{
    SetColor(cr, pal::WHITE);
    cairo_paint(cr);
    SetColor(cr, pal::BORDER);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0);
    cairo_stroke(cr);

    // Halftone band: dots grow toward the bottom edge and swell in two
    // gentle waves across the width.
    // Dots sit on pixel centres and take one of a few radii, so every dot of
    // a size is the same pixels: calm to look at and cheap to store.
    const int pitch = h > 800 ? 16 : 14;
    const int rows = 7;
    const int bottom = h - 14;
    SetColor(cr, pal::BLUE);
    for (int row = 0; row < rows; ++row) {
        const int y = bottom - row * pitch;
        const int shift = (row % 2) * pitch / 2;
        for (int x = 12 + shift; x < w - 8; x += pitch) {
            const double wave = 0.5 + 0.5 * std::cos(2 * M_PI * (double(x) / w) * 1.5 + 0.6);
            const double t = 1.0 - row / double(rows);
            const double r = std::round((pitch * 0.36) * t * (0.45 + 0.55 * wave) * 2) / 2;
            if (r < 1.0) {
                continue;
            }
            cairo_arc(cr, x + 0.5, y + 0.5, r, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
}

void DrawLogoMark(cairo_t* cr, double x, double y, double size)
{
    // A blue tile with a white cut path: a blade's line that loops once.
    SetColor(cr, pal::BLUE);
    RoundedRect(cr, x, y, size, size, size * 0.22);
    cairo_fill(cr);
    SetColor(cr, pal::WHITE);
    cairo_set_line_width(cr, size * 0.11);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x + size * 0.22, y + size * 0.74);
    cairo_curve_to(cr, x + size * 0.42, y + size * 0.74, x + size * 0.48, y + size * 0.26, x + size * 0.66,
                   y + size * 0.26);
    cairo_stroke(cr);
    cairo_arc(cr, x + size * 0.74, y + size * 0.30, size * 0.09, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void DrawBrand(cairo_t* cr, double x, double y, double height)
{
    DrawLogoMark(cr, x, y, height);
    static const Language latin{"en", 0x0900, "en", "Noto Sans"};
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string("Noto Sans Bold");
    pango_font_description_set_absolute_size(desc, height * 0.62 * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(height * 0.06 * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_text(layout, BRAND_NAME, -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    SetColor(cr, pal::TEXT);
    // Cap height centred on the mark.
    cairo_move_to(cr, x + height * 1.25, y + height / 2 - (ink.y + ink.height / 2.0));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

Canvas::Canvas(int w, int h)
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), m_cr(cairo_create(m_surface))
{
}

Canvas::~Canvas()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

namespace {

// An anti-aliased edge over transparency: its colour is one of the palette's,
// off by the rounding of premultiplied storage. Put that colour back, and
// keep 9 levels of coverage (the window shows
// the pictures at about half size, which blends them anyway); both remove noise that the eye cannot see but
// the compressor pays for.
constexpr unsigned QUANT = 16;
constexpr unsigned ALPHA_STEP = 32;

void SnapEdgePixel(unsigned char* o)
{
    static const Rgb palette[] = {pal::BLUE,      pal::BLUE_LIGHT, pal::TEXT, pal::BORDER,   pal::WHITE,
                                  pal::BODY,      pal::BODY_TOP,   pal::BODY_SIDE, pal::CAP, pal::CAP_TOP,
                                  pal::CAP_SIDE,  pal::DARK,       pal::MARK, pal::LED};
    const unsigned a = o[3];
    const double tol = a == 255 ? 0.5 : 255.0 / a + 1.5;
    for (const Rgb& c : palette) {
        const double r = c.r * 255, g = c.g * 255, b = c.b * 255;
        if (std::abs(o[0] - r) <= tol && std::abs(o[1] - g) <= tol && std::abs(o[2] - b) <= tol) {
            o[0] = static_cast<unsigned char>(std::lround(r));
            o[1] = static_cast<unsigned char>(std::lround(g));
            o[2] = static_cast<unsigned char>(std::lround(b));
            break;
        }
        if (&c == &palette[std::size(palette) - 1]) {
            // A blend of two colours (an edge between two shapes).
            for (int i = 0; i < 3; ++i) {
                o[i] = static_cast<unsigned char>(std::min(255u, (o[i] + QUANT / 2) / QUANT * QUANT));
            }
        }
    }
    if (a == 255) {
        return;
    }
    const unsigned q = (a + ALPHA_STEP / 2) / ALPHA_STEP * ALPHA_STEP;
    if (q == 0) {
        o[3] = 0;
    } else {
        o[3] = static_cast<unsigned char>(std::min(q, 255u));
    }
}

}  // namespace

void Canvas::Save(const std::string& path)
{
    // cairo would drop the alpha channel of opaque pictures; every picture
    // is stored as 8-bit RGBA (colour type 6), so write it ourselves.
    cairo_surface_flush(m_surface);
    const int w = cairo_image_surface_get_width(m_surface);
    const int h = cairo_image_surface_get_height(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        unsigned char carry[3] = {static_cast<unsigned char>(pal::TEXT.r * 255), static_cast<unsigned char>(pal::TEXT.g * 255),
                                  static_cast<unsigned char>(pal::TEXT.b * 255)};
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            unsigned char* o = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            auto un = [a](unsigned c) { return static_cast<unsigned char>(a == 0 ? 0 : (c * 255 + a / 2) / a); };
            if (a == 0) {
                // Invisible: repeat the colour before it, which filters to
                // zeros and costs next to nothing.
                o[0] = carry[0];
                o[1] = carry[1];
                o[2] = carry[2];
                o[3] = 0;
                continue;
            }
            o[0] = un((p >> 16) & 0xff);
            o[1] = un((p >> 8) & 0xff);
            o[2] = un(p & 0xff);
            o[3] = static_cast<unsigned char>(a);
            SnapEdgePixel(o);
            if (o[3] == 0) {
                o[0] = carry[0];
                o[1] = carry[1];
                o[2] = carry[2];
            } else {
                carry[0] = o[0];
                carry[1] = o[1];
                carry[2] = o[2];
            }
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("cannot encode " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        png_write_row(png, &rgba[static_cast<std::size_t>(y) * w * 4]);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}
