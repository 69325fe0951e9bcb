/*
 * Draws the machine, its cables and its labels with cairo in fixed design units, which DrawMachine
 * scales and centres in the caller's area. Painting runs from back to front: body, ports, laptop
 * and socket, cables, buttons, hold mark, then callouts, so later shapes cover earlier ones. Keys,
 * LEDs, ports, plugs, marks and leader ends take their place from the small position functions and
 * follow when one of those changes. The helpers leave colour and line width changed in the shared
 * context, so each sets its own before painting.
 */
#include "Machine.h"

#include <algorithm>
#include <cmath>

namespace {

// Geometry in design units: a front view with the right side face shown
// as a strip, so nearly every edge runs straight across or straight down
// (crisp, and cheap to store once drawn).
constexpr double X0 = 40, Y0 = 214, L = 500, H = 108;  // front face
constexpr double TOP_H = 16;                           // visible top strip
constexpr double SIDE_W = 40;                          // visible right side
constexpr double CAP_L = 70, CAP_R = 96;               // end cap widths

struct Pt {
    double x, y;
};

// Only adds the closed path; the caller paints it, as Laptop does with FillStroke.
void Poly(cairo_t* cr, std::initializer_list<Pt> pts)
{
    bool first = true;
    for (const Pt& p : pts) {
        if (first) {
            cairo_move_to(cr, p.x, p.y);
            first = false;
        } else {
            cairo_line_to(cr, p.x, p.y);
        }
    }
    cairo_close_path(cr);
}

// Uses up the current path: the fill preserves it so that the same outline can be stroked over it,
// and the stroke then clears it. The outline is centred on the edge, so half of its width lies
// outside the shape.
void FillStroke(cairo_t* cr, Rgb fill, double lw = 2.5)
{
    SetColor(cr, fill);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::DARK);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
}

// Centre of the key, at x = 40 + 500 - 48 - 8 = 484. The 8 units left of the cap's middle make
// room for the LED at x = 524, whose rays reach back to 504 while the key ends at 499.
Pt PowerButtonPos()
{
    return {X0 + L - CAP_R / 2 - 8, Y0 + 34};
}
Pt PauseButtonPos()
{
    return {X0 + L - CAP_R / 2 - 8, Y0 + 78};
}
Pt PowerLedPos()
{
    return {X0 + L - 16, Y0 + 34};
}
Pt PauseLedPos()
{
    return {X0 + L - 16, Y0 + 78};
}
// The right edge of the port opening, 6 units inside the side face. Ports draws the slot to the
// left of this point and a seated plug starts at it; InletPos works the same way.
Pt UsbPortPos()
{
    return {X0 + L + SIDE_W - 6, Y0 + 30};
}
Pt InletPos()
{
    return {X0 + L + SIDE_W - 6, Y0 + 72};
}

// Eight strokes 45 degrees apart, from radius r0 to r1, gathered in one path and stroked once. The
// round line cap is set back to BUTT afterwards because other strokes, such as the shaft in Arrow,
// set no cap themselves.
void Rays(cairo_t* cr, Pt c, double r0, double r1, Rgb colour)
{
    SetColor(cr, colour);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        cairo_move_to(cr, c.x + r0 * std::cos(a), c.y + r0 * std::sin(a));
        cairo_line_to(cr, c.x + r1 * std::cos(a), c.y + r1 * std::sin(a));
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void Led(cairo_t* cr, Pt c, bool on)
{
    cairo_arc(cr, c.x, c.y, 5.5, 0, 2 * M_PI);
    FillStroke(cr, on ? pal::LED : pal::BODY_SIDE, 1.5);
    if (on) {
        Rays(cr, c, 11, 20, pal::LED);
    }
}

// The side face begins 10 units inside the front and the top strips reach 10 units below its upper
// edge. The front faces, painted later, cover these overlaps, and no gap shows behind their
// rounded corners.
void Body(cairo_t* cr)
{
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double xl = X0 + CAP_L, xr = X0 + L - CAP_R;
    // Right side face and the top strip behind the front.
    RoundedRect(cr, X0 + L - 10, Y0 - TOP_H, SIDE_W + 10, H + TOP_H, 8);
    FillStroke(cr, pal::CAP_SIDE);
    RoundedRect(cr, X0, Y0 - TOP_H, L, TOP_H + 10, 6);
    FillStroke(cr, pal::BODY_TOP);
    RoundedRect(cr, X0, Y0 - TOP_H, CAP_L, TOP_H + 10, 6);
    FillStroke(cr, pal::CAP_TOP);
    RoundedRect(cr, xr, Y0 - TOP_H, CAP_R, TOP_H + 10, 6);
    FillStroke(cr, pal::CAP_TOP);
    // Front faces.
    cairo_rectangle(cr, xl, Y0, xr - xl, H);
    FillStroke(cr, pal::BODY);
    RoundedRect(cr, X0, Y0, CAP_L, H, 8);
    FillStroke(cr, pal::CAP);
    RoundedRect(cr, xr, Y0, CAP_R, H, 8);
    FillStroke(cr, pal::CAP);
    // Carriage window with the rail and the carriage.
    cairo_rectangle(cr, xl + 10, Y0 + 12, xr - xl - 20, 40);
    SetColor(cr, pal::DARK);
    cairo_fill(cr);
    SetColor(cr, pal::CAP_TOP);
    cairo_rectangle(cr, xl + 10, Y0 + 20, xr - xl - 20, 5);
    cairo_fill(cr);
    // The carriage stands at 42 % of the body between the caps, x = 110 + 334 * 0.42, about 250.
    // It is 48 high against the window's 40, so it stands out 4 units above and below.
    const double cx = xl + (xr - xl) * 0.42;
    RoundedRect(cr, cx - 24, Y0 + 8, 48, 48, 5);
    FillStroke(cr, pal::BODY_TOP, 2);
    SetColor(cr, pal::BLUE);
    cairo_rectangle(cr, cx - 24, Y0 + 16, 48, 7);
    cairo_fill(cr);
    // This colour also serves the slot, rollers and feet further down, which set none of their
    // own.
    SetColor(cr, pal::DARK);
    cairo_rectangle(cr, cx - 5, Y0 + 56, 10, 10);
    cairo_fill(cr);
    // Material slot, rollers and feet.
    cairo_rectangle(cr, xl, Y0 + 78, xr - xl, 4);
    cairo_fill(cr);
    for (double rx : {xl + 40, xr - 40}) {
        cairo_rectangle(cr, rx - 16, Y0 + 72, 32, 8);
    }
    cairo_fill(cr);
    cairo_rectangle(cr, X0 + 14, Y0 + H, 34, 8);
    cairo_rectangle(cr, X0 + L - 48, Y0 + H, 34, 8);
    cairo_fill(cr);
}

void Buttons(cairo_t* cr, const MachineScene& s)
{
    // Power button: a round key with the power symbol.
    const Pt p = PowerButtonPos();
    cairo_arc(cr, p.x, p.y, 15, 0, 2 * M_PI);
    FillStroke(cr, pal::BODY_TOP, 2);
    SetColor(cr, pal::DARK);
    cairo_set_line_width(cr, 2.5);
    cairo_new_sub_path(cr);
    // With y pointing down, -pi/2 is the top and angles grow clockwise. The arc leaves 0.75
    // radians, about 43 degrees, open on each side of the top for the upright bar.
    cairo_arc(cr, p.x, p.y, 7.5, -M_PI / 2 + 0.75, 3 * M_PI / 2 - 0.75);
    cairo_move_to(cr, p.x, p.y - 10);
    cairo_line_to(cr, p.x, p.y - 1);
    cairo_stroke(cr);
    // Pause button: two bars.
    const Pt q = PauseButtonPos();
    cairo_arc(cr, q.x, q.y, 15, 0, 2 * M_PI);
    FillStroke(cr, pal::BODY_TOP, 2);
    SetColor(cr, pal::DARK);
    cairo_rectangle(cr, q.x - 6, q.y - 7, 4, 14);
    cairo_rectangle(cr, q.x + 2, q.y - 7, 4, 14);
    cairo_fill(cr);
    Led(cr, PowerLedPos(), s.powerLedFlash);
    Led(cr, PauseLedPos(), s.pauseLedFlash);
    // The rings come after both keys and LEDs so that nothing drawn here covers them.
    for (const auto& [mark, at] : {std::pair{s.markPower, p}, {s.markPause, q}}) {
        if (mark) {
            cairo_arc(cr, at.x, at.y, 24, 0, 2 * M_PI);
            SetColor(cr, pal::MARK);
            cairo_set_line_width(cr, 4);
            cairo_stroke(cr);
        }
    }
}

void Ports(cairo_t* cr)
{
    // USB port: a small slot; power inlet: a socket with its pins.
    const Pt u = UsbPortPos();
    cairo_rectangle(cr, u.x - 16, u.y - 6, 16, 12);
    FillStroke(cr, pal::DARK, 1.5);
    const Pt i = InletPos();
    RoundedRect(cr, i.x - 18, i.y - 14, 18, 28, 3);
    FillStroke(cr, pal::DARK, 1.5);
}

// A plug with its cable running to `to`. `offset` moves the plug out along
// the cable direction (0 = seated).
void PlugAndCable(cairo_t* cr, Pt port, double plugLen, double plugH, double offset, Pt to, double bend)
{
    // a is the plug's end at the port and b the end where the cable starts. The offset moves both,
    // while the cable's far end stays at `to`.
    const Pt a{port.x + offset, port.y};
    const Pt b{a.x + plugLen, a.y};
    // Cable first so the plug sits on top of it.
    SetColor(cr, pal::DARK);
    cairo_set_line_width(cr, 8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, b.x, b.y);
    // The cable leaves the plug horizontally and reaches `to` vertically, from above when `to`
    // lies lower than the plug and from below otherwise.
    cairo_curve_to(cr, b.x + bend, b.y, to.x, to.y + (to.y > b.y ? -bend : bend), to.x, to.y);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    RoundedRect(cr, a.x - 2, a.y - plugH / 2, plugLen + 4, plugH, 4);
    FillStroke(cr, pal::CAP, 2);
}

// The shaft stops 12.6 units before the tip, inside the head, whose back lies about 15.8 before
// it. A shaft drawn up to the tip would blunt the point.
void Arrow(cairo_t* cr, Pt from, Pt to)
{
    const double ang = std::atan2(to.y - from.y, to.x - from.x);
    const double head = 18;
    SetColor(cr, pal::MARK);
    cairo_set_line_width(cr, 6);
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x - head * 0.7 * std::cos(ang), to.y - head * 0.7 * std::sin(ang));
    cairo_stroke(cr);
    cairo_move_to(cr, to.x, to.y);
    cairo_line_to(cr, to.x - head * std::cos(ang - 0.5), to.y - head * std::sin(ang - 0.5));
    cairo_line_to(cr, to.x - head * std::cos(ang + 0.5), to.y - head * std::sin(ang + 0.5));
    cairo_close_path(cr);
    cairo_fill(cr);
}

// x and y are the upper left corner of a shape 120 wide and 78 high; the cable end DrawMachine
// sets at (60, 80) is thus the middle of the base, just below it.
void Laptop(cairo_t* cr, double x, double y)
{
    RoundedRect(cr, x + 10, y, 100, 66, 5);
    FillStroke(cr, pal::BODY_SIDE, 2.5);
    cairo_rectangle(cr, x + 18, y + 8, 84, 50);
    SetColor(cr, pal::BLUE_LIGHT);
    cairo_fill(cr);
    Poly(cr, {{x + 4, y + 68}, {x + 116, y + 68}, {x + 120, y + 78}, {x, y + 78}});
    FillStroke(cr, pal::BODY_SIDE, 2.5);
}

void Socket(cairo_t* cr, double x, double y)
{
    RoundedRect(cr, x, y, 64, 64, 10);
    FillStroke(cr, pal::BODY_TOP, 2.5);
    cairo_arc(cr, x + 32, y + 32, 20, 0, 2 * M_PI);
    FillStroke(cr, pal::BODY, 2);
    SetColor(cr, pal::DARK);
    cairo_arc(cr, x + 24, y + 32, 3.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, x + 40, y + 32, 3.5, 0, 2 * M_PI);
    cairo_fill(cr);
}

// Pressed and held: a second ring and an arrow pressing onto the key.
void HoldMark(cairo_t* cr, Pt c)
{
    // Radius 31 lies outside the ring of 24 that Buttons may draw, so both stay visible. The arrow
    // comes from the left and its tip stops 7 units short of the key's edge.
    SetColor(cr, pal::MARK);
    cairo_set_line_width(cr, 4);
    cairo_arc(cr, c.x, c.y, 31, 0, 2 * M_PI);
    cairo_stroke(cr);
    Arrow(cr, {c.x - 62, c.y}, {c.x - 22, c.y});
}

// Position of one label in design units. A target x of 0 means that no leader line is drawn, as
// for the two cable labels.
struct CalloutPlace {
    Box box;
    PangoAlignment align;
    Pt target;
    Pt start;  // where the leader leaves the label
};

// Some boxes start above y = 0, so labels can reach beyond the space the machine itself is fitted
// into. The button targets are offset from the key's centre so that the leader ends beside the key
// and not on its symbol.
CalloutPlace Place(Anchor a)
{
    switch (a) {
    case Anchor::PowerButton: {
        const Pt t = PowerButtonPos();
        return {{X0 - 40, -40, 412, 156}, PANGO_ALIGN_RIGHT, {t.x - 20, t.y - 8}, {X0 + 380, 100}};
    }
    case Anchor::PauseButton: {
        const Pt t = PauseButtonPos();
        return {{X0, 372, 420, 124}, PANGO_ALIGN_RIGHT, {t.x - 14, t.y + 14}, {X0 + 428, 392}};
    }
    case Anchor::UsbCable:
        return {{430, -44, 330, 110}, PANGO_ALIGN_RIGHT, {0, 0}, {0, 0}};
    case Anchor::PowerCable:
        return {{250, 402, 510, 110}, PANGO_ALIGN_RIGHT, {0, 0}, {0, 0}};
    }
    return {};
}

}  // namespace

void DrawMachine(cairo_t* cr, const Language& lang, Box area, const MachineScene& s, const std::string& what)
{
    cairo_save(cr);
    // The smaller ratio makes both sides fit, and the shift centres what is left over. An area of
    // 380 by 470 gives k = 0.5 and moves the drawing down by (470 - 235) / 2 = 117.5. The shift is
    // in the area's units, so it must come before the scaling.
    const double k = std::min(area.w / MACHINE_W, area.h / MACHINE_H);
    cairo_translate(cr, area.x + (area.w - MACHINE_W * k) / 2, area.y + (area.h - MACHINE_H * k) / 2);
    cairo_scale(cr, k, k);

    // Cables behind the machine's right side are drawn after the body; the
    // plugs point right, away from the side face.
    Body(cr);
    Ports(cr);
    const Pt usb = UsbPortPos();
    const Pt inlet = InletPos();
    const Pt laptopAt{630, 70};
    const Pt socketAt{672, 330};
    if (s.laptop) {
        Laptop(cr, laptopAt.x, laptopAt.y);
    }
    if (s.socket) {
        Socket(cr, socketAt.x, socketAt.y);
    }
    if (s.usb != Plug::Absent) {
        // Every state but In shows the plug pulled out by the same distance; for USB no arrow
        // tells them apart.
        const double off = (s.usb == Plug::In) ? 0 : 34;
        // Without a laptop the cable ends in the open at the upper right, at (744, 124).
        const Pt to = s.laptop ? Pt{laptopAt.x + 60, laptopAt.y + 80} : Pt{usb.x + 170, usb.y - 120};
        PlugAndCable(cr, usb, 34, 16, off, to, 60);
    }
    if (s.power != Plug::Absent) {
        const double off = (s.power == Plug::In) ? 0 : 46;
        const Pt to = s.socket ? Pt{socketAt.x + 32, socketAt.y + 32} : Pt{inlet.x + 150, inlet.y + 150};
        PlugAndCable(cr, inlet, 40, 28, off, to, 70);
        if (s.socket) {
            // Redraw the socket face over the cable end.
            SetColor(cr, pal::DARK);
            cairo_arc(cr, socketAt.x + 32, socketAt.y + 32, 9, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        // The arrow runs below the plug, to the left for plugging in and to the right for pulling
        // out.
        if (s.power == Plug::PluggingIn) {
            Arrow(cr, {inlet.x + 112, inlet.y + 34}, {inlet.x + 52, inlet.y + 34});
        } else if (s.power == Plug::PullingOut) {
            Arrow(cr, {inlet.x + 52, inlet.y + 34}, {inlet.x + 118, inlet.y + 34});
        }
    }
    Buttons(cr, s);
    if (s.holdPower) {
        HoldMark(cr, PowerButtonPos());
    }

    for (const Callout& c : s.callouts) {
        const CalloutPlace p = Place(c.anchor);
        // The size is in design units: a shown scale of 0.4 needs 13 / 0.4 = 32.5, while at 0.5
        // the result is 26 and the minimum of 30 applies.
        TextStyle st;
        // At least 13 pixels in the window however small the drawing is.
        st.size = std::max(30.0, 13.0 / ShownScale(cr));
        st.bold = true;
        st.align = p.align;
        // Labels above the machine sit at the bottom of their box and those below it at the top,
        // so a short text stays close to the machine.
        st.valign = (c.anchor == Anchor::PowerButton || c.anchor == Anchor::UsbCable) ? VAlign::Bottom : VAlign::Top;
        st.minScale = 0.75;
        st.lineSpacing = 1.1;
        st.balance = true;
        st.role = Role::Label;
        DrawText(cr, lang, c.markup, p.box, st, what + " label");
        if (p.target.x != 0) {
            SetColor(cr, pal::MARK);
            cairo_set_line_width(cr, 3);
            cairo_move_to(cr, p.start.x, p.start.y);
            cairo_line_to(cr, p.target.x, p.target.y);
            cairo_stroke(cr);
            cairo_arc(cr, p.target.x, p.target.y, 5, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}
