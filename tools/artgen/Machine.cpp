#include "Machine.h"

#include <cmath>

namespace {

// Geometry in design units.
constexpr double X0 = 40, Y0 = 232, L = 500, H = 104;  // front face
constexpr double DX = 74, DY = -58;                    // depth vector
constexpr double CAP_L = 72, CAP_R = 84;               // end cap widths

struct Pt {
    double x, y;
};

Pt Top(double x, double v)
{
    return {x + v * DX, Y0 + v * DY};
}

Pt Side(double v, double y)
{
    return {X0 + L + v * DX, y + v * DY};
}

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

void FillStroke(cairo_t* cr, Rgb fill, double lw = 2.5)
{
    SetColor(cr, fill);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::DARK);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
}

// An ellipse lying on the top face.
void TopEllipse(cairo_t* cr, Pt c, double r)
{
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, 1.0, 0.6);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
    cairo_restore(cr);
}

Pt PowerButtonPos()
{
    return Top(X0 + L - CAP_R / 2 + 4, 0.34);
}
Pt PauseButtonPos()
{
    return Top(X0 + L - CAP_R / 2 + 4, 0.74);
}
Pt PowerLedPos()
{
    return Top(X0 + L - CAP_R + 14, 0.34);
}
Pt PauseLedPos()
{
    return Top(X0 + L - CAP_R + 14, 0.74);
}
Pt UsbPortPos()
{
    return Side(0.30, Y0 + 30);
}
Pt InletPos()
{
    return Side(0.66, Y0 + 66);
}

void Rays(cairo_t* cr, Pt c, double r0, double r1, Rgb colour)
{
    SetColor(cr, colour);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4 + M_PI / 8;
        cairo_move_to(cr, c.x + r0 * std::cos(a), c.y + 0.75 * r0 * std::sin(a));
        cairo_line_to(cr, c.x + r1 * std::cos(a), c.y + 0.75 * r1 * std::sin(a));
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void Led(cairo_t* cr, Pt c, bool on)
{
    TopEllipse(cr, c, 6);
    FillStroke(cr, on ? pal::LED : pal::BODY_SIDE, 1.5);
    if (on) {
        Rays(cr, c, 12, 22, pal::LED);
    }
}

void Body(cairo_t* cr)
{
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double xl = X0 + CAP_L, xr = X0 + L - CAP_R;
    // Top faces: caps and the middle.
    Poly(cr, {Top(X0, 0), Top(xl, 0), Top(xl, 1), Top(X0, 1)});
    FillStroke(cr, pal::CAP_TOP);
    Poly(cr, {Top(xl, 0), Top(xr, 0), Top(xr, 1), Top(xl, 1)});
    FillStroke(cr, pal::BODY_TOP);
    Poly(cr, {Top(xr, 0), Top(X0 + L, 0), Top(X0 + L, 1), Top(xr, 1)});
    FillStroke(cr, pal::CAP_TOP);
    // A lid seam on the middle top.
    SetColor(cr, pal::BODY_SIDE);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, Top(xl + 4, 0.42).x, Top(xl, 0.42).y);
    cairo_line_to(cr, Top(xr - 4, 0.42).x, Top(xr, 0.42).y);
    cairo_stroke(cr);
    // Right side face.
    Poly(cr, {Side(0, Y0), Side(1, Y0), Side(1, Y0 + H), Side(0, Y0 + H)});
    FillStroke(cr, pal::CAP_SIDE);
    // Front faces.
    cairo_rectangle(cr, X0, Y0, CAP_L, H);
    FillStroke(cr, pal::CAP);
    cairo_rectangle(cr, xl, Y0, xr - xl, H);
    FillStroke(cr, pal::BODY);
    cairo_rectangle(cr, xr, Y0, CAP_R, H);
    FillStroke(cr, pal::CAP);
    // Carriage window with the rail and the carriage.
    cairo_rectangle(cr, xl + 10, Y0 + 12, xr - xl - 20, 38);
    SetColor(cr, pal::DARK);
    cairo_fill(cr);
    SetColor(cr, pal::CAP_TOP);
    cairo_rectangle(cr, xl + 10, Y0 + 20, xr - xl - 20, 5);
    cairo_fill(cr);
    const double cx = xl + (xr - xl) * 0.42;
    RoundedRect(cr, cx - 24, Y0 + 8, 48, 48, 5);
    FillStroke(cr, pal::BODY_TOP, 2);
    SetColor(cr, pal::BLUE);
    cairo_rectangle(cr, cx - 24, Y0 + 16, 48, 7);
    cairo_fill(cr);
    SetColor(cr, pal::DARK);
    cairo_move_to(cr, cx - 6, Y0 + 56);
    cairo_line_to(cr, cx + 6, Y0 + 56);
    cairo_line_to(cr, cx, Y0 + 66);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Material slot and the feed rollers' marks.
    SetColor(cr, pal::DARK);
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, xl, Y0 + 78);
    cairo_line_to(cr, xr, Y0 + 78);
    cairo_stroke(cr);
    // Feet.
    cairo_rectangle(cr, X0 + 14, Y0 + H, 34, 8);
    cairo_rectangle(cr, X0 + L - 48, Y0 + H, 34, 8);
    cairo_fill(cr);
}

void Buttons(cairo_t* cr, const MachineScene& s)
{
    // Power button: a round key with the power symbol.
    const Pt p = PowerButtonPos();
    TopEllipse(cr, p, 17);
    FillStroke(cr, pal::BODY_TOP, 2);
    SetColor(cr, pal::DARK);
    cairo_set_line_width(cr, 2.5);
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    cairo_scale(cr, 1.0, 0.6);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 8, -M_PI / 2 + 0.7, 3 * M_PI / 2 - 0.7);
    cairo_move_to(cr, 0, -11);
    cairo_line_to(cr, 0, -2);
    cairo_restore(cr);
    cairo_stroke(cr);
    // Pause button: two bars.
    const Pt q = PauseButtonPos();
    TopEllipse(cr, q, 17);
    FillStroke(cr, pal::BODY_TOP, 2);
    SetColor(cr, pal::DARK);
    cairo_save(cr);
    cairo_translate(cr, q.x, q.y);
    cairo_scale(cr, 1.0, 0.6);
    cairo_rectangle(cr, -6, -8, 4, 16);
    cairo_rectangle(cr, 2, -8, 4, 16);
    cairo_restore(cr);
    cairo_fill(cr);
    Led(cr, PowerLedPos(), s.powerLedFlash);
    Led(cr, PauseLedPos(), s.pauseLedFlash);
    if (s.markPower) {
        TopEllipse(cr, p, 30);
        SetColor(cr, pal::MARK);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
    if (s.markPause) {
        TopEllipse(cr, q, 30);
        SetColor(cr, pal::MARK);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
}

void Ports(cairo_t* cr)
{
    // USB port: a small slot; power inlet: a rounded socket with pins.
    const double u0 = 0.22, u1 = 0.38;
    Poly(cr, {Side(u0, Y0 + 24), Side(u1, Y0 + 24), Side(u1, Y0 + 36), Side(u0, Y0 + 36)});
    FillStroke(cr, pal::DARK, 1.5);
    Poly(cr, {Side(0.54, Y0 + 52), Side(0.78, Y0 + 52), Side(0.78, Y0 + 80), Side(0.54, Y0 + 80)});
    FillStroke(cr, pal::DARK, 1.5);
}

// A plug with its cable running to `to`. `offset` moves the plug out along
// the cable direction (0 = seated).
void PlugAndCable(cairo_t* cr, Pt port, double plugLen, double plugH, double offset, Pt to, double bend)
{
    const Pt a{port.x + offset, port.y};
    const Pt b{a.x + plugLen, a.y};
    // Cable first so the plug sits on top of it.
    SetColor(cr, pal::DARK);
    cairo_set_line_width(cr, 8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, b.x, b.y);
    cairo_curve_to(cr, b.x + bend, b.y, to.x, to.y + (to.y > b.y ? -bend : bend), to.x, to.y);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    RoundedRect(cr, a.x - 2, a.y - plugH / 2, plugLen + 4, plugH, 4);
    FillStroke(cr, pal::CAP, 2);
}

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

void Finger(cairo_t* cr, Pt tip)
{
    // A simple pointing finger pressing down from above.
    cairo_save(cr);
    cairo_translate(cr, tip.x, tip.y);
    cairo_rotate(cr, -0.35);
    RoundedRect(cr, -11, -96, 22, 96, 11);
    FillStroke(cr, pal::WHITE, 2.5);
    SetColor(cr, pal::DARK);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, -5, -70);
    cairo_line_to(cr, 5, -70);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Press arrows either side.
    Arrow(cr, {tip.x - 40, tip.y - 70}, {tip.x - 40, tip.y - 36});
}

struct CalloutPlace {
    Box box;
    PangoAlignment align;
    Pt target;
    Pt start;  // where the leader leaves the label
};

CalloutPlace Place(Anchor a, const MachineScene& s)
{
    switch (a) {
    case Anchor::PowerButton: {
        const Pt t = PowerButtonPos();
        return {{X0 + 40, 40, 330, 90}, PANGO_ALIGN_RIGHT, {t.x - 20, t.y - 8}, {X0 + 378, 85}};
    }
    case Anchor::PauseButton: {
        const Pt t = PauseButtonPos();
        if (s.laptop) {
            return {{X0 + 40, 40, 330, 90}, PANGO_ALIGN_RIGHT, {t.x - 22, t.y - 6}, {X0 + 378, 85}};
        }
        return {{t.x - 40, 10, MACHINE_W - (t.x - 40), 80}, PANGO_ALIGN_LEFT, {t.x, t.y - 14}, {t.x, 92}};
    }
    case Anchor::UsbCable:
        return {{430, 400, 320, 66}, PANGO_ALIGN_LEFT, {0, 0}, {0, 0}};
    case Anchor::PowerCable:
        return {{X0 + 40, 362, 360, 100}, PANGO_ALIGN_RIGHT, {0, 0}, {0, 0}};
    }
    return {};
}

}  // namespace

void DrawMachine(cairo_t* cr, const Language& lang, Box area, const MachineScene& s, const std::string& what)
{
    cairo_save(cr);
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
        const double off = (s.usb == Plug::In) ? 0 : 34;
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
        if (s.power == Plug::PluggingIn) {
            Arrow(cr, {inlet.x + 112, inlet.y + 34}, {inlet.x + 52, inlet.y + 34});
        } else if (s.power == Plug::PullingOut) {
            Arrow(cr, {inlet.x + 52, inlet.y + 34}, {inlet.x + 118, inlet.y + 34});
        }
    }
    Buttons(cr, s);
    if (s.holdPower) {
        Finger(cr, PowerButtonPos());
    }

    for (const Callout& c : s.callouts) {
        const CalloutPlace p = Place(c.anchor, s);
        TextStyle st;
        st.size = 26;
        st.bold = true;
        st.align = p.align;
        st.valign = (c.anchor == Anchor::PowerButton || c.anchor == Anchor::PauseButton) ? VAlign::Bottom : VAlign::Top;
        st.minScale = 0.75;
        st.lineSpacing = 1.1;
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
