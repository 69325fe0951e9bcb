#pragma once
// Canvas, colours, and text set with pango that reports what does not fit.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "TextTable.h"

struct Rgb {
    double r, g, b;
};

// Flat palette: few colours keep the pictures small and calm.
namespace pal {
inline constexpr Rgb BLUE{0x1b / 255.0, 0x5f / 255.0, 0xaa / 255.0};
inline constexpr Rgb BLUE_LIGHT{0xd6 / 255.0, 0xe6 / 255.0, 0xf5 / 255.0};
inline constexpr Rgb TEXT{0x26 / 255.0, 0x2b / 255.0, 0x33 / 255.0};
inline constexpr Rgb BORDER{0xa8 / 255.0, 0xad / 255.0, 0xb3 / 255.0};
inline constexpr Rgb WHITE{1, 1, 1};
inline constexpr Rgb BODY{0xe9 / 255.0, 0xeb / 255.0, 0xee / 255.0};
inline constexpr Rgb BODY_TOP{0xf6 / 255.0, 0xf7 / 255.0, 0xf8 / 255.0};
inline constexpr Rgb BODY_SIDE{0xc9 / 255.0, 0xcd / 255.0, 0xd3 / 255.0};
inline constexpr Rgb CAP{0x5a / 255.0, 0x61 / 255.0, 0x6b / 255.0};
inline constexpr Rgb CAP_TOP{0x72 / 255.0, 0x79 / 255.0, 0x83 / 255.0};
inline constexpr Rgb CAP_SIDE{0x47 / 255.0, 0x4d / 255.0, 0x56 / 255.0};
inline constexpr Rgb DARK{0x2f / 255.0, 0x33 / 255.0, 0x39 / 255.0};
inline constexpr Rgb MARK{0xe8 / 255.0, 0x6a / 255.0, 0x10 / 255.0};
inline constexpr Rgb LED{0x2e / 255.0, 0xb8 / 255.0, 0x4e / 255.0};
}  // namespace pal

struct Box {
    double x, y, w, h;
};

enum class VAlign { Top, Middle, Bottom };

// What a text is for; each role has a smallest size at which the window may
// show it (see MinShownPx).
enum class Role { Other, Body, Label, Heading, Button };

struct TextStyle {
    double size = 28;  // pixels of the picture, before the language's size factor
    bool bold = false;
    Rgb color = pal::TEXT;
    PangoAlignment align = PANGO_ALIGN_LEFT;
    VAlign valign = VAlign::Top;
    double minScale = 0.8;  // how far the text may shrink to fit (never below its role's minimum)
    double lineSpacing = 1.25;
    bool oneLine = false;  // never wraps
    bool balance = false;  // lines of about equal length (headings, titles, labels)
    Role role = Role::Other;
};

// Body text at the window's size; every body of a block is set at one size
// between these two.
inline constexpr double BODY_SHOWN_PX = 16;
double MinShownPx(Role role);

// Problems found while drawing: missing glyphs, text that does not fit, text
// the window would show too small, and lines that end where a rule forbids.
void ReportProblem(const std::string& what);
int ProblemCount();
const std::string& LastProblem();

// Body sizes of a block: a first pass only measures (nothing is saved or
// reported) and finds the largest scale at which every body fits; the second
// pass sets every body at that scale.
void BeginMeasurePass();
double EndMeasurePass();
void SetBodyScale(double scale);
// The body sizes (window pixels) drawn since the last call, and their pictures.
std::vector<std::pair<std::string, double>> TakeBodySizes();

void SetColor(cairo_t* cr, Rgb c, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// Plain table text to pango markup: escapes it, turns {KEY} into the bold
// text of the key (button names and the like), and binds what must not be
// split across lines (see the line-breaking rules in Drawing.cpp).
std::string ToMarkup(const Language& lang, const std::string& text,
                     const std::vector<std::pair<std::string, std::string>>& bold);

// Window pixels per picture unit at the current transformation (the canvas's
// shown scale times the user-space scale).
double ShownScale(cairo_t* cr);

// Draws markup fitted into box (wrapping, and shrinking down to
// style.minScale). Returns the height used. `what` names the text in reports.
double DrawText(cairo_t* cr, const Language& lang, const std::string& markup, Box box, const TextStyle& style,
                const std::string& what);

// One line of plain text in the language's font at `size` (before its size
// factor), unbroken; a missing glyph is reported under `what`. Unref it.
PangoLayout* MakeLineLayout(cairo_t* cr, const Language& lang, const std::string& text, double size, bool bold,
                            const std::string& what);

// Height and line count of markup set in `width` at the style's full size,
// broken as DrawText breaks it (headings take as many lines as they need
// rather than a smaller size).
struct TextExtent {
    double h;
    int lines;
};
TextExtent MeasureText(cairo_t* cr, const Language& lang, const std::string& markup, double width,
                       const TextStyle& style);

// Body paragraphs separated by line feeds, at the block's body size; a
// paragraph that begins "1. " gets a numbered badge and a hanging indent.
void DrawParagraphs(cairo_t* cr, const Language& lang, const std::string& markup, Box box, const std::string& what,
                    VAlign valign = VAlign::Top);

// White field, one-pixel grey border, blue dots along the bottom.
void DrawBackground(cairo_t* cr, int w, int h);

// The same field as a pop-up: a frame and a soft shadow inside its edge.
void DrawPopupFrame(cairo_t* cr, int w, int h);

// The maker's mark (square of side `size` at x, y) and its word mark.
void DrawLogoMark(cairo_t* cr, double x, double y, double size);
void DrawBrand(cairo_t* cr, double x, double y, double height);
inline constexpr const char* BRAND_NAME = "VANTREL";

class Canvas {
public:
    // `shown`: the window shows the picture at this scale (text sizes are
    // checked there). `alphaStep`: edges over transparency keep coverage in
    // steps of this size (7 levels for the pictures, finer for the icon).
    Canvas(int w, int h, double shown = 1.0, unsigned alphaStep = 43);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    cairo_t* cr() { return m_cr; }
    cairo_surface_t* surface() { return m_surface; }
    void Save(const std::string& path);
    // Keeps every pixel as drawn (no snapping of edges to the palette): for
    // opaque pictures that the program copies pixel for pixel.
    void KeepExactPixels() { m_bSnap = false; }

private:
    bool m_bSnap = true;
    double m_shown;
    unsigned m_nAlphaStep;
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};
