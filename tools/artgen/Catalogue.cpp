#include "Catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "Drawing.h"
#include "Figures.h"
#include "Machine.h"
#include "device/MachineProfile.h"
#include "resources/ArtLayout.h"
#include "resources/ImageIds.h"

namespace {

constexpr int FULL_W = CX_FULL_IMAGE, FULL_H = CY_FULL_IMAGE;
constexpr int POP_W = CX_POPUP_IMAGE, POP_H = CY_POPUP_IMAGE;
constexpr int BTN_W = CX_BUTTON_IMAGE, BTN_H = CY_BUTTON_IMAGE;
// VERSION and SUPPORT_EMAIL are read by the program's build too, for the
// texts it speaks (resources/TextTable.cmake).
constexpr const char* VERSION = "1.20";
constexpr const char* MODEL = MACHINE_MODEL_UTF8;
constexpr const char* SUPPORT_EMAIL = "support@example.com";

struct Ctx {
    const TextTable& table;
    const Language& lang;
    std::string dir;
    // The pictures drawn, to hold against the catalogue.
    mutable std::set<unsigned> drawn;

    std::string T(const std::string& key) const { return table.Get(key, lang.code); }
    std::string M(const std::string& key) const
    {
        return ToMarkup(lang, T(key),
                        {{"OK", T("btn.ok")},
                         {"CANCEL", T("btn.cancel")},
                         {"CLOSE", T("btn.close")},
                         {"TRY_AGAIN", T("btn.try_again")},
                         {"EMAIL", SUPPORT_EMAIL},
                         {"VERSION", VERSION}});
    }
    std::string What(unsigned id) const
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s block %04X image %u", lang.code.c_str(), lang.base, id);
        return buf;
    }
    std::string Path(unsigned id) const
    {
        drawn.insert(id);
        char buf[16];
        std::snprintf(buf, sizeof buf, "/%02u.png", id);
        return dir + buf;
    }
};

// A picture of the catalogue (resources/Screens.txt): its kind and texts.
const PICTURE_INFO& Pic(unsigned id)
{
    const PICTURE_INFO* pic = FindPicture(id);
    if (pic == nullptr) {
        throw std::runtime_error("image " + std::to_string(id) + " is not in the catalogue");
    }
    return *pic;
}

enum class Icon { None, Info, Error, Done, Busy };

void DrawIcon(cairo_t* cr, Icon icon, double x, double y, double d)
{
    const double r = d / 2, cx = x + r, cy = y + r;
    if (icon == Icon::None) {
        return;
    }
    SetColor(cr, icon == Icon::Error ? pal::MARK : icon == Icon::Done ? pal::LED : pal::BLUE);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    SetColor(cr, pal::WHITE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, d * 0.12);
    switch (icon) {
    case Icon::Error:
        cairo_move_to(cr, cx, cy - r * 0.5);
        cairo_line_to(cr, cx, cy + r * 0.12);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy + r * 0.46, d * 0.07, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    case Icon::Info:
        cairo_arc(cr, cx, cy - r * 0.46, d * 0.07, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, cx, cy - r * 0.12);
        cairo_line_to(cr, cx, cy + r * 0.5);
        cairo_stroke(cr);
        break;
    case Icon::Done:
        cairo_move_to(cr, cx - r * 0.45, cy + r * 0.02);
        cairo_line_to(cr, cx - r * 0.1, cy + r * 0.38);
        cairo_line_to(cr, cx + r * 0.48, cy - r * 0.32);
        cairo_stroke(cr);
        break;
    case Icon::Busy:
        // A circular arrow: sending in progress.
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, r * 0.5, -M_PI / 2 + 0.5, 1.5 * M_PI - 0.2);
        cairo_stroke(cr);
        {
            const double a = -M_PI / 2 + 0.5;
            const double ax = cx + r * 0.5 * std::cos(a), ay = cy + r * 0.5 * std::sin(a);
            cairo_move_to(cr, ax + r * 0.26, ay - r * 0.08);
            cairo_line_to(cr, ax - r * 0.02, ay - r * 0.02);
            cairo_line_to(cr, ax + r * 0.12, ay + r * 0.26);
            cairo_stroke(cr);
        }
        break;
    case Icon::None:
        break;
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// The pop-ups open centred over the main window (483 x 352 window pixels
// over 693 x 474): their top edge in the main window's pictures.
constexpr double POPUP_TOP_ON_MAIN = (FULL_H - FULL_H * 352.0 / 474.0) / 2;

// The screens a pop-up opens over: the connection error and the latest
// version over the connect screen, switching off over the confirm screen,
// the transfer and its failure over the update-mode screen.
bool PopupOpensOver(unsigned id)
{
    return id == IMG_CONNECT || id == IMG_CONFIRM || id == IMG_BOOT_MODE;
}

// Heading (with an optional icon before it) and a short accent rule under
// it. A heading keeps its size: a long one takes two lines and pushes the
// rule and what follows down, so it never shrinks and never meets the rule.
// Headings stand at the top of their box; on a screen a pop-up opens over,
// the whole heading must end above the pop-up, which would otherwise cut
// through its letters.
double Heading(const Ctx& c, cairo_t* cr, const std::string& key, Box box, double size, Icon icon, unsigned id,
               VAlign valign = VAlign::Middle)
{
    double x = box.x;
    if (icon != Icon::None) {
        x += size * 1.75;
    }
    TextStyle st;
    st.size = size;
    st.bold = true;
    st.color = pal::BLUE;
    st.valign = valign;
    st.lineSpacing = 0.9;
    st.balance = true;
    st.minScale = 1;
    st.role = Role::Heading;
    const std::string markup = c.M(key);
    const double w = box.w - (x - box.x);
    const TextExtent ext = MeasureText(cr, c.lang, markup, w, st);
    const double h = std::max(box.h, ext.h);
    if (ext.lines > 2) {
        ReportProblem(c.What(id) + " heading: " + std::to_string(ext.lines) + " lines (two at most)");
    }
    const double top = valign == VAlign::Top ? box.y : box.y + (h - ext.h) / 2;
    if (PopupOpensOver(id) && top + ext.h > POPUP_TOP_ON_MAIN - 2) {
        ReportProblem(c.What(id) + " heading: reaches y " + std::to_string(int(top + ext.h)) +
                      ", into the pop-up that opens over this screen (from y " +
                      std::to_string(int(POPUP_TOP_ON_MAIN)) + "): it must keep clear (one line)");
    }
    if (icon != Icon::None) {
        // Centred on the first line.
        const double lineH = ext.h / ext.lines;
        DrawIcon(cr, icon, box.x, top + (lineH - size * 1.35) / 2, size * 1.35);
    }
    DrawText(cr, c.lang, markup, {x, box.y, w, h}, st, c.What(id) + " heading");
    SetColor(cr, pal::BLUE);
    cairo_rectangle(cr, box.x, box.y + h + 12, 72, 5);
    cairo_fill(cr);
    return box.y + h + 17;
}

// Where the user is: numbered dots, the current one filled, the same in
// every language. Right-aligned at xRight, centred on y.
constexpr double STRIP_D = 44, STRIP_GAP = 22;
constexpr double STRIP_W = STRIP_STEP_COUNT * STRIP_D + (STRIP_STEP_COUNT - 1) * STRIP_GAP;

void StepStrip(const Ctx& c, cairo_t* cr, int step, double xRight, double y, unsigned id)
{
    const double x0 = xRight - STRIP_W;
    SetColor(cr, pal::BORDER);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, x0 + STRIP_D / 2, y);
    cairo_line_to(cr, xRight - STRIP_D / 2, y);
    cairo_stroke(cr);
    static const Language latin{"en", 0x0900, "en", "Noto Sans"};
    for (int i = 1; i <= STRIP_STEP_COUNT; ++i) {
        const double cx = x0 + STRIP_D / 2 + (i - 1) * (STRIP_D + STRIP_GAP);
        cairo_new_path(cr);
        cairo_arc(cr, cx, y, STRIP_D / 2, 0, 2 * M_PI);
        SetColor(cr, i == step ? pal::BLUE : i < step ? pal::BLUE_LIGHT : pal::WHITE);
        cairo_fill_preserve(cr);
        SetColor(cr, i <= step ? pal::BLUE : pal::BORDER);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        TextStyle st;
        st.size = 26;
        st.bold = true;
        st.color = i == step ? pal::WHITE : i < step ? pal::BLUE : pal::CAP;
        st.align = PANGO_ALIGN_CENTER;
        st.valign = VAlign::Middle;
        st.minScale = 1;
        st.oneLine = true;
        st.role = Role::Label;
        DrawText(cr, latin, std::to_string(i), {cx - STRIP_D / 2, y - STRIP_D / 2 - 1, STRIP_D, STRIP_D}, st,
                 c.What(id) + " step strip");
    }
}

// Step overlays: the main window's buttons sit at y 718..830; text ends by
// y 676, well clear of them.
constexpr double STEP_TOP = 36, STEP_BOTTOM = 676, STEP_LEFT = 80;
constexpr double STEP_RIGHT = FULL_W - STEP_LEFT;
constexpr double STEP_HEAD_W = STEP_RIGHT - STEP_LEFT - STRIP_W - 40;

struct StepLayout {
    double bodyW = 580;           // body column beside the drawing
    double bottom = STEP_BOTTOM;  // nothing below
    double drawLift = 0;          // the drawing ends this much higher (its labels hang below it)
};

void StepOverlay(const Ctx& c, unsigned id, const MachineScene* scene, Icon icon = Icon::None, StepLayout lay = {})
{
    const PICTURE_INFO& pic = Pic(id);
    Canvas cv(FULL_W, FULL_H, MAIN_SHOWN);
    cairo_t* cr = cv.cr();
    StepStrip(c, cr, pic.nStripStep, STEP_RIGHT, STEP_TOP + 28, id);
    const double y = Heading(c, cr, pic.pszHead, {STEP_LEFT, STEP_TOP, STEP_HEAD_W, 88}, 46, icon, id, VAlign::Top);
    const double bodyTop = y + 22;
    if (scene != nullptr) {
        DrawParagraphs(cr, c.lang, c.M(pic.pszBody), {STEP_LEFT, bodyTop, lay.bodyW, lay.bottom - bodyTop},
                       c.What(id) + " body");
        const double mx = STEP_LEFT + lay.bodyW + 30;
        DrawMachine(cr, c.lang, {mx, bodyTop - 20, FULL_W - mx - 40, lay.bottom - lay.drawLift - bodyTop + 20}, *scene,
                    c.What(id));
    } else {
        DrawParagraphs(cr, c.lang, c.M(pic.pszBody), {STEP_LEFT, bodyTop, 860, lay.bottom - bodyTop},
                       c.What(id) + " body");
    }
    cv.Save(c.Path(id));
}

void Envelope(cairo_t* cr, double ex, double ey)
{
    RoundedRect(cr, ex, ey, 84, 60, 6);
    SetColor(cr, pal::WHITE);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::BLUE);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    cairo_move_to(cr, ex + 4, ey + 6);
    cairo_line_to(cr, ex + 42, ey + 36);
    cairo_line_to(cr, ex + 80, ey + 6);
    cairo_stroke(cr);
}

// The support address, large, beside an envelope, within `box`.
void SupportAddress(const Ctx& c, cairo_t* cr, Box box, unsigned id)
{
    Envelope(cr, box.x + 36, box.y + (box.h - 60) / 2);
    TextStyle st;
    st.size = 44;
    st.bold = true;
    st.color = pal::BLUE;
    st.valign = VAlign::Middle;
    st.oneLine = true;
    st.role = Role::Body;
    DrawText(cr, c.lang, SUPPORT_EMAIL, {box.x + 156, box.y, box.w - 176, box.h}, st, c.What(id) + " address");
}

void SupportOverlay(const Ctx& c, unsigned id)
{
    const PICTURE_INFO& pic = Pic(id);
    Canvas cv(FULL_W, FULL_H, MAIN_SHOWN);
    cairo_t* cr = cv.cr();
    const double y = Heading(c, cr, pic.pszHead, {STEP_LEFT, STEP_TOP, FULL_W - 2 * STEP_LEFT, 88}, 46, Icon::Error, id,
                             VAlign::Top);
    const double bodyTop = y + 26;
    // The address, large, on a light band.
    const double by = 520;
    DrawParagraphs(cr, c.lang, c.M(pic.pszBody), {STEP_LEFT, bodyTop, 860, by - 24 - bodyTop}, c.What(id) + " body");
    SetColor(cr, pal::BLUE_LIGHT);
    RoundedRect(cr, STEP_LEFT, by, 900, 120, 16);
    cairo_fill(cr);
    SupportAddress(c, cr, {STEP_LEFT, by, 900, 120}, id);
    cv.Save(c.Path(id));
}

// ---- The machine's restart ------------------------------------------------
// Waiting and confirmed are band pictures that fill the band image 9 leaves
// free (RC_RESTART_BAND): a light panel, an icon and a sentence; confirmed
// adds a captioned white box where the program writes the reported version.
// Not taken replaces image 9 (its heading and text no longer hold) and has
// the same band, with the support address beside the version box.

constexpr double CHIP_X = RC_RESTART_VERSION.x - 16;  // the caption and box column

void RestartPanel(cairo_t* cr)
{
    const ART_RECT& b = RC_RESTART_BAND;
    SetColor(cr, pal::BLUE_LIGHT);
    RoundedRect(cr, b.x, b.y, b.cx, b.cy, 16);
    cairo_fill(cr);
}

// A captioned white box where the program writes a version.
void VersionBox(const Ctx& c, cairo_t* cr, unsigned id, const ART_RECT& v, const std::string& captionKey)
{
    const ART_RECT& b = RC_RESTART_BAND;
    TextStyle st;
    st.size = VERSION_CAPTION_SIZE;
    st.bold = true;
    st.color = pal::BLUE;
    st.align = PANGO_ALIGN_CENTER;
    st.valign = VAlign::Bottom;
    st.lineSpacing = 1.0;
    st.balance = true;
    st.minScale = 0.95;
    st.role = Role::Label;
    DrawText(cr, c.lang, c.M(captionKey), {v.x - 16.0, b.y + 8.0, v.cx + 32.0, v.y - 6.0 - (b.y + 8)}, st,
             c.What(id) + " " + captionKey);
    RoundedRect(cr, v.x, v.y, v.cx, v.cy, 10);
    SetColor(cr, pal::WHITE);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::BLUE);
    cairo_set_line_width(cr, RESTART_VERSION_FRAME);
    cairo_stroke(cr);
}

// The sentence's room in the band: after the icon, before the version box.
Box RestartText(bool withVersion)
{
    const ART_RECT& b = RC_RESTART_BAND;
    const double x = b.x + 124;
    const double right = withVersion ? CHIP_X - 24 : b.x + b.cx - 32;
    return {x, b.y + 14.0, right - x, b.cy - 28.0};
}

void RestartIcon(cairo_t* cr, Icon icon)
{
    const ART_RECT& b = RC_RESTART_BAND;
    DrawIcon(cr, icon, b.x + 32, b.y + (b.cy - 64) / 2.0, 64);
}

// A canvas of the band's size, drawn in the success screen's coordinates.
struct BandCanvas {
    Canvas cv{CX_BAND_IMAGE, CY_BAND_IMAGE, MAIN_SHOWN};
    BandCanvas() { cairo_translate(cv.cr(), -RC_RESTART_BAND.x, -RC_RESTART_BAND.y); }
};

// The band while the machine restarts (waiting) and once it reported the
// new version (confirmed, with the version box).
void RestartBand(const Ctx& c, unsigned id, Icon icon, bool withVersion)
{
    const PICTURE_INFO& pic = Pic(id);
    BandCanvas band;
    Canvas& cv = band.cv;
    cairo_t* cr = cv.cr();
    RestartPanel(cr);
    RestartIcon(cr, icon);
    DrawParagraphs(cr, c.lang, c.M(pic.pszHead), RestartText(withVersion), c.What(id) + " body", VAlign::Middle);
    if (withVersion)
        VersionBox(c, cr, id, RC_RESTART_VERSION, "restart.version");
    cv.Save(c.Path(id));
}

void RestartNotTaken(const Ctx& c, unsigned id)
{
    const PICTURE_INFO& pic = Pic(id);
    Canvas cv(FULL_W, FULL_H, MAIN_SHOWN);
    cairo_t* cr = cv.cr();
    const ART_RECT& b = RC_RESTART_BAND;
    // Shown instead of the success screen: its step on the strip.
    StepStrip(c, cr, Pic(IMG_UPDATED).nStripStep, STEP_RIGHT, STEP_TOP + 28, id);
    const double y =
        Heading(c, cr, pic.pszHead, {STEP_LEFT, STEP_TOP, STEP_HEAD_W, 88}, 46, Icon::Error, id, VAlign::Top);
    const double bodyTop = y + 26;
    DrawParagraphs(cr, c.lang, c.M(pic.pszBody), {STEP_LEFT, bodyTop, 1000, b.y - 24 - bodyTop}, c.What(id) + " body");
    RestartPanel(cr);
    // The version the machine reports beside the one that was sent.
    SupportAddress(c, cr, {double(b.x), double(b.y), RC_RESTART_SENT.x - 32.0 - b.x, double(b.cy)}, id);
    VersionBox(c, cr, id, RC_RESTART_SENT, "restart.sent");
    VersionBox(c, cr, id, RC_RESTART_VERSION, "restart.reported");
    cv.Save(c.Path(id));
}

// Pop-up messages: the pop-up's button sits at y 524..636; text ends at
// y 476, well clear of it.
constexpr double POP_TOP = 44, POP_BOTTOM = 476, POP_LEFT = 60;

void PopupMessage(const Ctx& c, unsigned id, Icon icon, const MachineScene* scene = nullptr, double bottom = POP_BOTTOM)
{
    const PICTURE_INFO& pic = Pic(id);
    Canvas cv(POP_W, POP_H, POP_SHOWN);
    cairo_t* cr = cv.cr();
    const double y = Heading(c, cr, pic.pszHead, {POP_LEFT, POP_TOP, POP_W - 2 * POP_LEFT, 84}, 40, icon, id);
    const double bodyTop = y + 28;
    if (scene != nullptr) {
        DrawParagraphs(cr, c.lang, c.M(pic.pszBody), {POP_LEFT, bodyTop, 470, bottom - bodyTop}, c.What(id) + " body");
        DrawMachine(cr, c.lang, {POP_LEFT + 490, bodyTop - 10, POP_W - POP_LEFT - 490 - 30, bottom - bodyTop + 10},
                    *scene, c.What(id));
    } else {
        DrawParagraphs(cr, c.lang, c.M(pic.pszBody), {POP_LEFT, bodyTop, POP_W - 2 * POP_LEFT, bottom - bodyTop},
                       c.What(id) + " body");
    }
    cv.Save(c.Path(id));
}

// One label size for the four faces of every language: a label that does
// not fit on one line at it is a problem (shorten the translation).
void ButtonFace(const Ctx& c, unsigned id)
{
    Canvas cv(BTN_W, BTN_H, MAIN_SHOWN);
    cairo_t* cr = cv.cr();
    SetColor(cr, pal::BLUE);
    RoundedRect(cr, 0, 0, BTN_W, BTN_H, 24);
    cairo_fill(cr);
    TextStyle st;
    st.size = 38;
    st.bold = true;
    st.color = pal::WHITE;
    st.align = PANGO_ALIGN_CENTER;
    st.valign = VAlign::Middle;
    st.minScale = 1;
    st.lineSpacing = 1.0;
    st.oneLine = true;
    st.role = Role::Button;
    DrawText(cr, c.lang, c.M(Pic(id).pszHead), {22, 6, BTN_W - 44, BTN_H - 12}, st, c.What(id) + " button");
    cv.Save(c.Path(id));
}

void Title(const Ctx& c, unsigned id)
{
    const PICTURE_INFO& pic = Pic(id);
    Canvas cv(FULL_W, FULL_H, MAIN_SHOWN);
    cairo_t* cr = cv.cr();
    DrawBackground(cr, FULL_W, FULL_H);
    DrawBrand(cr, FULL_W / 2.0 - 150, 96, 64);
    TextStyle model;
    model.size = 40;
    model.bold = true;
    model.color = pal::TEXT;
    model.align = PANGO_ALIGN_CENTER;
    model.role = Role::Heading;
    DrawText(cr, c.lang, MODEL, {100, 250, FULL_W - 200.0, 60}, model, c.What(id) + " model");
    TextStyle title;
    title.size = 76;
    title.bold = true;
    title.color = pal::BLUE;
    title.align = PANGO_ALIGN_CENTER;
    title.lineSpacing = 1.0;
    title.balance = true;
    title.role = Role::Heading;
    // One or two lines; the version keeps the same distance below either.
    const double titleTop = 318;
    const double h =
        DrawText(cr, c.lang, c.M(pic.pszHead), {100, titleTop, FULL_W - 200.0, 190}, title, c.What(id) + " title");
    TextStyle ver;
    ver.size = 36;
    ver.align = PANGO_ALIGN_CENTER;
    ver.role = Role::Body;
    DrawText(cr, c.lang, c.M(pic.pszBody), {100, titleTop + h + 22, FULL_W - 200.0, 56}, ver, c.What(id) + " version");
    MachineScene scene;
    scene.usb = Plug::Absent;
    scene.power = Plug::Absent;
    DrawMachine(cr, c.lang, {FULL_W / 2.0 - 230, 590, 460, 230}, scene, c.What(id));
    cv.Save(c.Path(id));
}

void Background(const std::string& path)
{
    Canvas cv(FULL_W, FULL_H);
    DrawBackground(cv.cr(), FULL_W, FULL_H);
    // Lower right, clear of the right button (x up to 1145) and the dots.
    DrawBrand(cv.cr(), 1172, 768, 34);
    cv.Save(path);
}

void PopupBackground(const std::string& path)
{
    Canvas cv(POP_W, POP_H);
    DrawBackground(cv.cr(), POP_W, POP_H);
    DrawPopupFrame(cv.cr(), POP_W, POP_H);
    cv.Save(path);
}

void DrawBlock(const Ctx& c)
{
    Title(c, IMG_TITLE);
    Background(c.Path(IMG_BACKGROUND));
    PopupBackground(c.Path(IMG_POPUP_BACKGROUND));

    MachineScene connect;
    connect.laptop = true;
    connect.socket = true;
    connect.markPower = true;
    connect.callouts = {{Anchor::PowerButton, c.M("label.power_button")},
                        {Anchor::UsbCable, c.M("label.usb_cable")},
                        {Anchor::PowerCable, c.M("label.power_cable")}};
    StepOverlay(c, IMG_CONNECT, &connect);

    MachineScene confirm;
    confirm.laptop = true;
    confirm.socket = true;
    StepOverlay(c, IMG_CONFIRM, &confirm, Icon::Info);

    MachineScene boot;
    boot.laptop = true;
    boot.socket = true;
    boot.power = Plug::PluggingIn;
    boot.holdPower = true;
    boot.markPower = true;
    boot.powerLedFlash = true;
    boot.callouts = {{Anchor::PowerButton, c.M("label.hold_power")}, {Anchor::PowerCable, c.M("label.plug_in")}};
    // The longest body: a wider column, a smaller drawing.
    StepOverlay(c, IMG_BOOT_MODE, &boot, Icon::None, {680, STEP_BOTTOM});

    MachineScene led;
    led.laptop = true;
    led.socket = true;
    led.markPause = true;
    led.pauseLedFlash = true;
    led.callouts = {{Anchor::PauseButton, c.M("label.pause_button")}};
    StepOverlay(c, IMG_WAIT_LED, &led);

    MachineScene updated;
    updated.laptop = true;
    updated.socket = true;
    updated.power = Plug::PullingOut;
    updated.callouts = {{Anchor::PowerCable, c.M("label.unplug")}};
    // Above the band where the restart states appear.
    StepOverlay(c, IMG_UPDATED, &updated, Icon::Done, {660, RC_RESTART_BAND.y - 20.0, 24});

    SupportOverlay(c, IMG_CONTACT_SUPPORT);

    PopupMessage(c, IMG_POP_LATEST, Icon::Done);
    PopupMessage(c, IMG_POP_CONN_ERROR, Icon::Error);
    MachineScene off;
    off.power = Plug::PullingOut;
    off.socket = true;
    off.laptop = true;
    PopupMessage(c, IMG_POP_POWER_OFF, Icon::Info, &off);
    PopupMessage(c, IMG_POP_FAILED, Icon::Error);
    // The program draws its progress bar and figures under the text.
    PopupMessage(c, IMG_POP_SENDING, Icon::Busy, nullptr, RC_SENDING_BAR.y - 24.0);

    for (const PICTURE_INFO& pic : ARR_PICTURES) {
        if (pic.eKind == EPictureKind::Face) {
            ButtonFace(c, pic.nId);
        }
    }

    RestartBand(c, IMG_RESTART_WAITING, Icon::Busy, false);
    RestartBand(c, IMG_RESTART_CONFIRMED, Icon::Done, true);
    RestartNotTaken(c, IMG_RESTART_NOT_TAKEN);
}

}  // namespace

void RenderBlock(const TextTable& table, const Language& lang, const std::string& outDir)
{
    char block[8];
    std::snprintf(block, sizeof block, "%04X", lang.base);
    const Ctx c{table, lang, outDir + "/" + block, {}};
    std::filesystem::create_directories(c.dir);
    // Every body text of the block at one size: the largest that fits all.
    BeginMeasurePass();
    DrawBlock(c);
    SetBodyScale(EndMeasurePass());
    DrawBlock(c);
    // Every picture of the catalogue, and no other (the figure strips are
    // drawn apart, RenderFigureStrips).
    for (const PICTURE_INFO& pic : ARR_PICTURES) {
        if (pic.eKind != EPictureKind::Figures && c.drawn.count(pic.nId) == 0) {
            ReportProblem(c.What(pic.nId) + ": " + pic.pszName + " is in the catalogue but not drawn");
        }
    }
    for (const unsigned id : c.drawn) {
        if (FindPicture(id) == nullptr) {
            ReportProblem(c.What(id) + ": drawn but not in the catalogue");
        }
    }
    const auto sizes = TakeBodySizes();
    for (const auto& [what, px] : sizes) {
        if (std::abs(px - sizes.front().second) > 0.1) {
            char buf[160];
            std::snprintf(buf, sizeof buf, ": body at %.1f px in the window, %s at %.1f px", px,
                          sizes.front().first.c_str(), sizes.front().second);
            ReportProblem(what + buf);
        }
    }
}

namespace {

cairo_surface_t* LoadPng(const std::string& path)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot read " + path);
    }
    return s;
}

void Paint(cairo_t* cr, const std::string& path, double x, double y, double w, double h)
{
    cairo_surface_t* s = LoadPng(path);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / cairo_image_surface_get_width(s), h / cairo_image_surface_get_height(s));
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

}  // namespace

void RenderContactSheet(const Language& lang, const std::string& walkDir, const std::string& imagesDir,
                        const std::string& outPath)
{
    // Every screen and pop-up the walkthroughs pictured, each once, in the
    // order of the runs (the scenario folders by name) and of each run.
    namespace fs = std::filesystem;
    const fs::path root = fs::path(walkDir) / lang.code;
    std::vector<fs::path> runs;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_directory()) {
            runs.push_back(entry.path());
        }
    }
    std::sort(runs.begin(), runs.end(), [](const fs::path& a, const fs::path& b) {
        // The success run first: it holds most of the screens.
        const bool sa = a.filename() == "success", sb = b.filename() == "success";
        return sa != sb ? sa : a < b;
    });
    std::vector<std::pair<std::string, fs::path>> shots;
    for (const fs::path& run : runs) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(run)) {
            if (entry.path().extension() == ".png") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            const std::string stem = f.stem().string();
            const std::string name = stem.substr(stem.find('-') + 1);
            if (std::none_of(shots.begin(), shots.end(), [&](const auto& s) { return s.first == name; })) {
                shots.emplace_back(name, f);
            }
        }
    }
    if (shots.empty()) {
        throw std::runtime_error("no walkthrough pictures in " + root.string());
    }
    // Tiles at the window's size, as the program showed them.
    const double tw = 693, th = 474, gap = 24, label = 34;
    const int cols = 3;
    const int rows = static_cast<int>((shots.size() + 1 + cols - 1) / cols);
    Canvas cv(static_cast<int>(cols * tw + (cols + 1) * gap), static_cast<int>(80 + rows * (th + label + gap) + gap));
    cairo_t* cr = cv.cr();
    SetColor(cr, {0.85, 0.86, 0.88});
    cairo_paint(cr);
    char block[8];
    std::snprintf(block, sizeof block, "%04X", lang.base);
    static const Language latin{"en", 0x0900, "en", "Noto Sans"};
    TextStyle st;
    st.size = 40;
    st.bold = true;
    DrawText(cr, lang, lang.code + "  " + block, {gap, 20, 600, 60}, st, "sheet");
    TextStyle caption;
    caption.size = 20;
    caption.oneLine = true;
    std::size_t slot = 0;
    auto place = [&](double& x, double& y) {
        x = gap + static_cast<double>(slot % cols) * (tw + gap);
        y = 80 + gap + static_cast<double>(slot / cols) * (th + label + gap);
        ++slot;
    };
    for (const auto& [name, file] : shots) {
        double x, y;
        place(x, y);
        DrawText(cr, latin, name, {x, y, tw, label}, caption, "sheet caption");
        Paint(cr, file.string(), x, y + label, tw, th);
    }
    // The button faces as the pictures hold them.
    double x, y;
    place(x, y);
    DrawText(cr, latin, "button faces", {x, y, tw, label}, caption, "sheet caption");
    const std::string dir = imagesDir + "/" + block + "/";
    int i = 0;
    for (const PICTURE_INFO& pic : ARR_PICTURES) {
        if (pic.eKind != EPictureKind::Face) {
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02u.png", pic.nId);
        Paint(cr, dir + buf, x + (i % 2) * (BTN_W / 2.0 + 20), y + label + 40 + (i / 2) * (BTN_H / 2.0 + 20),
              BTN_W / 2.0, BTN_H / 2.0);
        ++i;
    }
    cv.Save(outPath);
}
