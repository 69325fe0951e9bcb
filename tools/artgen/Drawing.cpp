#include "Drawing.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <iostream>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace {

int g_nProblems = 0;
std::string g_strLastProblem;
bool g_bMeasuring = false;  // first pass of a block: measure only
double g_bodyFit = 1.0;     // smallest body scale the measuring pass needed
double g_bodyScale = 1.0;   // body scale of the drawing pass
std::vector<std::pair<std::string, double>> g_bodySizes;
const cairo_user_data_key_t SHOWN_KEY{};

}  // namespace

void ReportProblem(const std::string& what)
{
    if (g_bMeasuring) {
        return;
    }
    ++g_nProblems;
    g_strLastProblem = what;
    std::cerr << "artgen: " << what << "\n";
}

const std::string& LastProblem()
{
    return g_strLastProblem;
}

int ProblemCount()
{
    return g_nProblems;
}

double MinShownPx(Role role)
{
    switch (role) {
    case Role::Body:
        return 15;
    case Role::Label:
        return 12;
    case Role::Heading:
        return 17;
    case Role::Button:
        return 16;
    case Role::Other:
        break;
    }
    return 0;
}

void BeginMeasurePass()
{
    g_bMeasuring = true;
    g_bodyFit = 1.0;
}

double EndMeasurePass()
{
    g_bMeasuring = false;
    return g_bodyFit;
}

void SetBodyScale(double scale)
{
    g_bodyScale = scale;
}

std::vector<std::pair<std::string, double>> TakeBodySizes()
{
    return std::exchange(g_bodySizes, {});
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

// ---- Line-breaking rules ------------------------------------------------
//
// Applied to the table text before it becomes markup:
// - "~" is a non-breaking space; a space after a number is one too, so a
//   number stays with its unit ("5 s", "10 Sekunden"); in Chinese, Japanese
//   and Korean so is a space before a number ("約 10 秒").
// - Czech and Polish: a one-letter word is bound to the next word.
// - French: a narrow non-breaking space before : ; ! ?
// - Languages that break at spaces bind every word (so no break after "/",
//   inside "USB-Kabel", or between Korean syllables); Japanese binds every
//   phrase between the table's "|" marks and after 、 and 。; every language
//   binds a button name with its brackets.
// After layout, CheckLineEnds verifies each line end against the same rules.

namespace {

constexpr char32_t NBSP = 0xA0, NNBSP = 0x202F, ZWSP = 0x200B, WJ = 0x2060;

bool IsDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

bool IsCjk(const Language& lang)
{
    return lang.breaks == Breaks::Ideographs || lang.breaks == Breaks::Phrases || lang.code == "ko";
}

bool IsOpenBracket(char32_t c)
{
    return c == U'［' || c == U'「' || c == U'[';
}

bool IsCloseBracket(char32_t c)
{
    return c == U'］' || c == U'」' || c == U']';
}

// After these a Japanese line may end.
bool IsPhraseEnd(char32_t c)
{
    return c == U'、' || c == U'。' || c == U'）' || c == U'」' || c == U'！' || c == U'？' || c == U'：';
}

std::u32string ToU32(const std::string& s)
{
    gunichar* p = g_utf8_to_ucs4_fast(s.c_str(), static_cast<glong>(s.size()), nullptr);
    std::u32string out(reinterpret_cast<const char32_t*>(p));
    g_free(p);
    return out;
}

std::string ToUtf8(const std::u32string& s)
{
    gchar* p = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(s.data()), static_cast<glong>(s.size()), nullptr,
                              nullptr, nullptr);
    if (p == nullptr) {
        throw std::runtime_error("bad text");
    }
    std::string out = p;
    g_free(p);
    return out;
}

bool IsSpace(char32_t c)
{
    return c == ' ' || c == '\n';
}

std::u32string Fold(const std::u32string& w)
{
    std::u32string out;
    for (char32_t c : w) {
        out += static_cast<char32_t>(g_unichar_tolower(c));
    }
    return out;
}

// Words after which a line never ends: articles, prepositions, clitic
// pronouns, auxiliaries and negations that belong to the next word.
bool LeansOnNext(const Language& lang, const std::u32string& word)
{
    static const std::vector<std::pair<std::string, std::vector<std::u32string>>> WORDS = {
        {"it", {U"il",    U"lo",    U"la",  U"i",    U"gli",   U"le",  U"un",   U"uno",  U"una",   U"di",    U"a",
                U"da",    U"in",    U"con", U"su",   U"per",   U"tra", U"fra",  U"del",  U"dello", U"della", U"dei",
                U"degli", U"delle", U"al",  U"allo", U"alla",  U"ai",  U"agli", U"alle", U"dal",   U"dalla", U"dai",
                U"nel",   U"nella", U"nei", U"sul",  U"sulla", U"non", U"si",   U"è"}},
        {"es", {U"el", U"la",  U"los", U"las", U"un",  U"una",  U"unos", U"unas", U"de", U"del",
                U"a",  U"al",  U"en",  U"con", U"por", U"para", U"sin",  U"se",   U"me", U"te",
                U"le", U"les", U"nos", U"lo",  U"no",  U"ha",   U"han",  U"he"}},
        {"pt",
         {U"o",   U"a",   U"os", U"as",  U"um", U"uma", U"de",  U"do",   U"da",   U"dos",  U"das", U"em",  U"no", U"na",
          U"nos", U"nas", U"ao", U"aos", U"à",  U"com", U"por", U"pelo", U"pela", U"para", U"sem", U"não", U"se"}},
        {"fr",
         {U"le", U"la", U"les", U"un", U"une", U"des", U"du", U"de", U"à", U"au", U"aux", U"en", U"ne", U"sur", U"par",
          U"pour", U"sans", U"dans", U"avec"}},
        {"pl", {U"nie"}},
        {"ru", {U"не", U"ни"}},
        {"en", {U"not"}},
    };
    const std::u32string w = Fold(word);
    if (lang.code == "fr" && w.size() > 2 && w[0] == U'n' && (w[1] == U'’' || w[1] == U'\'')) {
        return true;  // n’a pas, n’est pas: the negation is one
    }
    for (const auto& [code, words] : WORDS) {
        if (code == lang.code) {
            return std::find(words.begin(), words.end(), w) != words.end();
        }
    }
    return false;
}

// Word pairs that make one phrase: the first word, and how the second begins.
bool FixedPhrase(const Language& lang, const std::u32string& before, const std::u32string& after)
{
    static const std::vector<std::tuple<std::string, std::u32string, std::u32string>> PAIRS = {
        {"tr", U"yanıp", U"sön"},
        {"tr", U"güncelleme", U"mod"},
        {"tr", U"ürün", U"yazılım"},
    };
    const std::u32string b = Fold(before), a = Fold(after);
    for (const auto& [code, first, second] : PAIRS) {
        if (code == lang.code && b == first && a.compare(0, second.size(), second) == 0) {
            return true;
        }
    }
    return false;
}

bool IsAcronym(const std::u32string& w)
{
    return w.size() >= 2 && std::all_of(w.begin(), w.end(), [](char32_t c) { return c >= 'A' && c <= 'Z'; });
}

// Why a line may not end between these two words of a language that breaks
// at spaces, or null.
const char* WordPairRule(const Language& lang, const std::u32string& before, const std::u32string& after)
{
    if (before.empty() || after.empty()) {
        return nullptr;
    }
    if (LeansOnNext(lang, before)) {
        return "after an article, a preposition, a pronoun or a negation";
    }
    if (FixedPhrase(lang, before, after)) {
        return "inside a fixed phrase";
    }
    if (IsAcronym(after) && g_unichar_isalpha(before.back()) && !IsAcronym(before)) {
        return "between a word and the acronym that names it";
    }
    return nullptr;
}

bool IsWordChar(char32_t c)
{
    return g_unichar_isalnum(c) || c == U'’' || c == '\'' || c == '-';
}

// The word that ends just before `end` and the one that starts at `at`.
std::pair<std::u32string, std::u32string> WordsAround(const std::u32string& s, std::size_t end, std::size_t at)
{
    std::size_t b = end;
    while (b > 0 && IsWordChar(s[b - 1])) {
        --b;
    }
    // A button name's placeholder ({OK}) is the word it stands for.
    const std::size_t from = at < s.size() && s[at] == '{' ? at + 1 : at;
    std::size_t e = from;
    while (e < s.size() && IsWordChar(s[e]) && s[e] != '-') {
        ++e;
    }
    return {s.substr(b, end - b), s.substr(from, e - from)};
}

// Chinese and Thai words that hold together, for lack of a dictionary that
// knows them: verbs with their complement, nouns with their modifier.
const std::vector<std::u32string>& BoundWords(const Language& lang)
{
    static const std::vector<std::u32string> NONE;
    static const std::vector<std::u32string> ZH = {U"按一下", U"放開",   U"開啟", U"關閉",   U"拔下", U"插上",
                                                   U"插回",   U"重新",   U"啟動", U"切割機", U"韌體", U"電源",
                                                   U"按鈕",   U"傳輸線", U"更新", U"模式",   U"線材", U"版本"};
    static const std::vector<std::u32string> TH = {U"ปุ่มหยุดชั่วคราว", U"หยุดชั่วคราว", U"เปิดเครื่อง", U"ปิดเครื่อง",
                                                   U"เครื่องตัด",     U"เฟิร์มแวร์",   U"อัปเดต",    U"รีสตาร์ต"};
    return lang.code == "zh" ? ZH : lang.code == "th" ? TH : NONE;
}

// Chinese characters that lean on what follows (再 試, 請 按, 不 要) and
// never end a line.
bool LeansOnNextChar(const Language& lang, char32_t c)
{
    static const std::u32string ZH = U"再請將並不未仍已被把";
    return lang.code == "zh" && ZH.find(c) != std::u32string::npos;
}

// Japanese particles that close the phrase before them: a line never starts
// with one.
bool IsParticle(char32_t c)
{
    static const std::u32string PARTICLES = U"にをはがのへ";
    return PARTICLES.find(c) != std::u32string::npos;
}

// The bound word of the list that a break before `at` (the line's text
// ending at `end`) would split, or empty.
std::u32string SplitWord(const Language& lang, const std::u32string& s, std::size_t end, std::size_t at)
{
    for (const std::u32string& w : BoundWords(lang)) {
        for (std::size_t k = 1; k < w.size(); ++k) {
            if (end >= k && s.compare(end - k, k, w, 0, k) == 0 && s.compare(at, w.size() - k, w, k) == 0) {
                return w;
            }
        }
    }
    return {};
}

std::u32string ApplySpaceRules(const Language& lang, std::u32string s)
{
    for (char32_t& c : s) {
        if (c == '~') {
            c = NBSP;
        } else if (c == '^') {
            c = WJ;
        } else if (c == '|' && lang.breaks == Breaks::Phrases) {
            c = ZWSP;
        }
    }
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != ' ') {
            continue;
        }
        const char32_t before = s[i - 1], after = s[i + 1];
        if (IsDigit(before) && !IsDigit(after)) {
            s[i] = NBSP;
        } else if (IsCjk(lang) && IsDigit(after) && before > 0x2000) {
            s[i] = NBSP;
        } else if (lang.bindOneLetter && g_unichar_isalpha(before) &&
                   (i < 2 || IsSpace(s[i - 2]) || s[i - 2] == NBSP || s[i - 2] == '(')) {
            s[i] = NBSP;
        } else if (lang.code == "fr" && (after == ':' || after == ';' || after == '!' || after == '?')) {
            s[i] = NNBSP;
        } else if (lang.breaks == Breaks::Spaces) {
            const auto [w1, w2] = WordsAround(s, i, i + 1);
            if (WordPairRule(lang, w1, w2) != nullptr) {
                s[i] = NBSP;
            }
        }
    }
    return s;
}

// Ranges [begin, end) of the text that must not be broken inside.
std::vector<std::pair<std::size_t, std::size_t>> BoundRanges(const Language& lang, const std::u32string& s)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    auto add = [&](std::size_t b, std::size_t e) {
        if (e > b + 1) {
            ranges.emplace_back(b, e);
        }
    };
    if (lang.breaks == Breaks::Spaces || lang.breaks == Breaks::Phrases) {
        std::size_t b = 0;
        for (std::size_t i = 0; i <= s.size(); ++i) {
            const bool cut = i == s.size() || IsSpace(s[i]) || s[i] == ZWSP;
            // A step number ("1. ") stays apart: the paragraph drawer takes it off.
            const bool number = i == b + 2 && IsDigit(s[b]) && s[b + 1] == '.' && (b == 0 || s[b - 1] == '\n');
            if (cut) {
                if (!number) {
                    add(b, i);
                }
                b = i + 1;
            } else if (lang.breaks == Breaks::Phrases && IsPhraseEnd(s[i]) &&
                       !(i + 1 < s.size() && IsPhraseEnd(s[i + 1]))) {
                add(b, i + 1);
                b = i + 1;
            }
        }
        return ranges;
    }
    // Chinese and Thai: button names with their brackets, and what a
    // non-breaking space or a no-break mark joins (a run of Latin letters or
    // digits, or one character, on either side).
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '{' || IsOpenBracket(s[i])) {
            std::size_t e = i;
            while (e < s.size() && !IsCloseBracket(s[e]) && !(s[i] == '{' && s[e] == '}')) {
                ++e;
            }
            add(i, std::min(e + 1, s.size()));
            i = e;
        }
    }
    for (const std::u32string& w : BoundWords(lang)) {
        for (auto p = s.find(w); p != std::u32string::npos; p = s.find(w, p + 1)) {
            add(p, p + w.size());
        }
    }
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (LeansOnNextChar(lang, s[i])) {
            add(i, i + 2);
        }
    }
    auto ascii = [](char32_t c) { return c < 0x80 && g_unichar_isalnum(c); };
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != NBSP && s[i] != WJ) {
            continue;
        }
        std::size_t b = i - 1, e = i + 1;
        while (b > 0 && ascii(s[b]) && ascii(s[b - 1])) {
            --b;
        }
        while (e + 1 < s.size() && ascii(s[e]) && ascii(s[e + 1])) {
            ++e;
        }
        add(b, e + 1);
    }
    return ranges;
}

std::string Escape(const std::u32string& s)
{
    const std::string u = ToUtf8(s);
    gchar* esc = g_markup_escape_text(u.c_str(), -1);
    std::string out = esc;
    g_free(esc);
    return out;
}

}  // namespace

std::string ToMarkup(const Language& lang, const std::string& text,
                     const std::vector<std::pair<std::string, std::string>>& bold)
{
    const std::u32string s = ApplySpaceRules(lang, ToU32(text));
    auto ranges = BoundRanges(lang, s);
    std::sort(ranges.begin(), ranges.end());
    // Ranges that overlap ("這^台^電^腦") bind as one.
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& r : ranges) {
        if (!merged.empty() && r.first < merged.back().second) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    std::string m;
    std::size_t pos = 0;
    for (const auto& [b, e] : merged) {
        m += Escape(s.substr(pos, b - pos));
        m += "<span allow_breaks=\"false\">" + Escape(s.substr(b, e - b)) + "</span>";
        pos = e;
    }
    m += Escape(s.substr(pos));
    for (const auto& [key, value] : bold) {
        gchar* v = g_markup_escape_text(value.c_str(), -1);
        const std::string rep = std::string("<b>") + v + "</b>";
        g_free(v);
        const std::string pat = "{" + key + "}";
        for (auto p = m.find(pat); p != std::string::npos; p = m.find(pat, p + rep.size())) {
            m.replace(p, pat.size(), rep);
        }
    }
    if (m.find('{') != std::string::npos) {
        throw std::runtime_error("unknown placeholder in: " + text);
    }
    return m;
}

double ShownScale(cairo_t* cr)
{
    const void* p = cairo_surface_get_user_data(cairo_get_target(cr), &SHOWN_KEY);
    const double shown = p != nullptr ? *static_cast<const double*>(p) : 1.0;
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    return shown * std::hypot(dx, dy);
}

namespace {

void SetMarkup(PangoLayout* layout, const Language& lang, const std::string& markup)
{
    pango_layout_set_markup(layout, markup.c_str(), -1);
    // The language on the text itself (markup replaces the attribute list).
    PangoAttrList* attrs = pango_attr_list_copy(pango_layout_get_attributes(layout));
    if (attrs == nullptr) {
        attrs = pango_attr_list_new();
    }
    pango_attr_list_insert_before(attrs, pango_attr_language_new(pango_language_from_string(lang.pango.c_str())));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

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
    pango_font_description_set_absolute_size(desc, size * lang.sizeFactor * PANGO_SCALE);
    pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    pango_layout_set_line_spacing(layout, static_cast<float>(lineSpacing));
    pango_layout_set_width(layout, width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout, align);
    SetMarkup(layout, lang, markup);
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

// Widest line, whatever the alignment.
double WidestLine(PangoLayout* layout)
{
    double w = 0;
    const int n = pango_layout_get_line_count(layout);
    for (int i = 0; i < n; ++i) {
        PangoRectangle ink, logical;
        pango_layout_line_get_pixel_extents(pango_layout_get_line_readonly(layout, i), &ink, &logical);
        w = std::max<double>(w, std::max(logical.width, ink.x + ink.width));
    }
    return w;
}

std::string PlainText(PangoLayout* layout)
{
    std::string t = pango_layout_get_text(layout);
    for (const char* z : {"\u200b", "\u2060"}) {
        for (auto p = t.find(z); p != std::string::npos; p = t.find(z)) {
            t.erase(p, std::string(z).size());
        }
    }
    return t;
}

void CheckGlyphs(PangoLayout* layout, const std::string& what)
{
    const int n = pango_layout_get_unknown_glyphs_count(layout);
    if (n > 0) {
        ReportProblem(what + ": " + std::to_string(n) + " missing glyph(s) in \"" + PlainText(layout) + "\"");
    }
}

void CheckLegible(PangoLayout* layout, Role role, double shownPx, const std::string& what)
{
    if (shownPx + 0.05 < MinShownPx(role)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, ": %.1f px in the window, needs %.0f", shownPx, MinShownPx(role));
        ReportProblem(what + buf + " (\"" + PlainText(layout) + "\")");
    }
}

// Characters of the layout's text with their byte offsets.
struct Chars {
    std::u32string c;
    std::vector<int> byte;  // byte offset of each character, plus the end
};

Chars Decode(PangoLayout* layout)
{
    const char* t = pango_layout_get_text(layout);
    Chars out;
    for (const char* p = t; *p != '\0'; p = g_utf8_next_char(p)) {
        out.c.push_back(g_utf8_get_char(p));
        out.byte.push_back(static_cast<int>(p - t));
    }
    out.byte.push_back(static_cast<int>(std::strlen(t)));
    return out;
}

std::size_t CharAt(const Chars& ch, int byte)
{
    return static_cast<std::size_t>(std::lower_bound(ch.byte.begin(), ch.byte.end(), byte) - ch.byte.begin());
}

// Ranges (characters) set in bold by the markup: the button names.
std::vector<std::pair<std::size_t, std::size_t>> BoldRanges(PangoLayout* layout, const Chars& ch)
{
    std::vector<std::pair<std::size_t, std::size_t>> out;
    PangoAttrList* attrs = pango_layout_get_attributes(layout);
    if (attrs == nullptr) {
        return out;
    }
    GSList* list = pango_attr_list_get_attributes(attrs);
    for (GSList* l = list; l != nullptr; l = l->next) {
        auto* a = static_cast<PangoAttribute*>(l->data);
        if (a->klass->type == PANGO_ATTR_WEIGHT && reinterpret_cast<PangoAttrInt*>(a)->value >= PANGO_WEIGHT_BOLD) {
            out.emplace_back(CharAt(ch, static_cast<int>(a->start_index)),
                             CharAt(ch, static_cast<int>(std::min<guint>(a->end_index, ch.byte.back()))));
        }
    }
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
    return out;
}

// Why a line may not end before character `at`, or null.
const char* ForbiddenBreak(const Language& lang, const Chars& ch, std::size_t at,
                           const std::vector<std::pair<std::size_t, std::size_t>>& bold)
{
    const std::u32string& s = ch.c;
    if (at < s.size() && s[at] == '\n') {
        ++at;  // a line ended by hand: the break replaced a space
    }
    std::size_t end = at;  // past the last visible character of the line
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\n' || s[end - 1] == ZWSP)) {
        --end;
    }
    const bool atSpace = end < at;
    const bool atMark =
        std::find(s.begin() + static_cast<std::ptrdiff_t>(end), s.begin() + static_cast<std::ptrdiff_t>(at), ZWSP) !=
        s.begin() + static_cast<std::ptrdiff_t>(at);
    if (end == 0 || at >= s.size()) {
        return nullptr;
    }
    const char32_t prev = s[end - 1], next = s[at];
    for (const auto& [b, e] : bold) {
        if (b < end && at < e) {
            return "inside a button name";
        }
    }
    int depth = 0;
    for (std::size_t i = 0; i < end; ++i) {
        depth += IsOpenBracket(s[i]) ? 1 : IsCloseBracket(s[i]) ? -1 : 0;
    }
    if (depth > 0) {
        return "inside brackets";
    }
    if (prev == '/') {
        return "after \"/\"";
    }
    if (prev == WJ || next == WJ) {
        return "at a no-break mark";
    }
    if (prev == '-' && g_unichar_isalpha(next)) {
        return "inside a hyphenated word";
    }
    if (IsDigit(prev) || prev == NBSP || next == NBSP) {
        return "between a number and its word";
    }
    if (lang.breaks == Breaks::Spaces && !atSpace) {
        return lang.code == "ko" ? "between syllables of a word (Korean breaks at spaces)" : "inside a word";
    }
    if (lang.breaks == Breaks::Phrases && !atMark && !IsPhraseEnd(prev)) {
        return "inside a Japanese phrase";
    }
    if (lang.breaks == Breaks::Phrases && IsParticle(next) && !IsPhraseEnd(prev)) {
        return "before a particle (a line never starts with one)";
    }
    if (!SplitWord(lang, s, end, at).empty()) {
        return "inside a word that holds together";
    }
    if (LeansOnNextChar(lang, prev)) {
        return "after a character that leans on the next";
    }
    if (lang.breaks == Breaks::Spaces && atSpace) {
        const auto [w1, w2] = WordsAround(s, end, at);
        if (const char* why = WordPairRule(lang, w1, w2)) {
            return why;
        }
    }
    if (lang.bindOneLetter && atSpace && g_unichar_isalpha(prev) &&
        (end < 2 || s[end - 2] == ' ' || s[end - 2] == '(')) {
        return "after a one-letter word";
    }
    return nullptr;
}

// Letters on the layout's last line.
long LastLineLetters(PangoLayout* layout)
{
    const Chars ch = Decode(layout);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, pango_layout_get_line_count(layout) - 1);
    const auto b = static_cast<std::ptrdiff_t>(CharAt(ch, line->start_index));
    const auto e = static_cast<std::ptrdiff_t>(CharAt(ch, line->start_index + line->length));
    return std::count_if(ch.c.begin() + b, ch.c.begin() + e, [](char32_t c) { return g_unichar_isalnum(c) != 0; });
}

// Thai words are short: a last line of fewer letters than this looks lost
// however many words the dictionary finds on it (ของเรา).
constexpr long THAI_LAST_LINE_LETTERS = 8;

void CheckLineEnds(PangoLayout* layout, const Language& lang, const std::string& what)
{
    if (pango_layout_get_line_count(layout) >= 2 && lang.breaks == Breaks::Dictionary &&
        LastLineLetters(layout) < THAI_LAST_LINE_LETTERS) {
        ReportProblem(what + ": a short word alone on the last line (" + std::to_string(LastLineLetters(layout)) +
                      " letters): \"" + PlainText(layout) + "\"");
    }
    const Chars ch = Decode(layout);
    const auto bold = BoldRanges(layout, ch);
    const int n = pango_layout_get_line_count(layout);
    for (int i = 0; i + 1 < n; ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
        const std::size_t at = CharAt(ch, line->start_index + line->length);
        if (const char* why = ForbiddenBreak(lang, ch, at, bold)) {
            const std::size_t from = at > 12 ? at - 12 : 0;
            ReportProblem(what + ": line ends " + why + ": \"" + ToUtf8(ch.c.substr(from, at - from)) + " | " +
                          ToUtf8(ch.c.substr(at, 12)) + "\"");
        }
    }
}

// Break opportunities inside the last line, plus one: the words on it.
int LastLineWords(PangoLayout* layout, const Language& lang)
{
    const int n = pango_layout_get_line_count(layout);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, n - 1);
    const Chars ch = Decode(layout);
    std::size_t b = CharAt(ch, line->start_index), e = CharAt(ch, line->start_index + line->length);
    while (e > b && g_unichar_isspace(ch.c[e - 1])) {
        --e;
    }
    int nAttrs = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &nAttrs);
    int words = 1;
    for (std::size_t i = b + 1; i < e && i < static_cast<std::size_t>(nAttrs); ++i) {
        // Words joined by a non-breaking space are words too ("с индикатором").
        words += attrs[i].is_line_break || ch.c[i - 1] == NBSP ? 1 : 0;
    }
    if (lang.breaks == Breaks::Ideographs) {
        // Chinese breaks between any two characters: ask for three, not
        // counting punctuation.
        const auto nLetters =
            std::count_if(ch.c.begin() + static_cast<std::ptrdiff_t>(b), ch.c.begin() + static_cast<std::ptrdiff_t>(e),
                          [](char32_t c) { return g_unichar_isalnum(c) != 0; });
        words = nLetters >= 3 ? 2 : 1;
    }
    return words;
}

// Picks the layout's width within `width`: the narrowest that keeps the
// number of lines (balanced lines), or the widest that leaves more than one
// word on the last line. Returns the width set.
// A last line of one word: in a heading or label always one too many; in a
// paragraph when the word is short (a long word alone reads well enough).
bool Orphan(PangoLayout* layout, const Language& lang, bool strict)
{
    const int n = pango_layout_get_line_count(layout);
    if (n >= 2 && lang.breaks == Breaks::Dictionary && LastLineLetters(layout) < THAI_LAST_LINE_LETTERS) {
        return true;
    }
    if (n < 2 || LastLineWords(layout, lang) >= 2) {
        return false;
    }
    if (strict) {
        return true;
    }
    if (lang.breaks == Breaks::Phrases) {
        // A whole Japanese phrase reads well alone; a fragment such as す。
        // cannot be one (phrases are bound), but a short phrase still looks lost.
        const Chars ch = Decode(layout);
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, n - 1);
        const auto b = static_cast<std::ptrdiff_t>(CharAt(ch, line->start_index));
        const auto e = static_cast<std::ptrdiff_t>(CharAt(ch, line->start_index + line->length));
        return std::count_if(ch.c.begin() + b, ch.c.begin() + e, [](char32_t c) { return g_unichar_isalnum(c) != 0; }) <
               4;
    }
    PangoRectangle ink, last, before;
    pango_layout_line_get_pixel_extents(pango_layout_get_line_readonly(layout, n - 1), &ink, &last);
    pango_layout_line_get_pixel_extents(pango_layout_get_line_readonly(layout, n - 2), &ink, &before);
    return last.width < 0.5 * before.width;
}

// The markup with a line break before its plain character `at` (replacing
// the space before it, if any).
std::string WithBreakBefore(const std::string& markup, std::size_t at)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < markup.size();) {
        if (markup[i] == '<') {
            i = markup.find('>', i) + 1;
            continue;
        }
        const std::size_t start = i;
        i = markup[i] == '&' ? markup.find(';', i) + 1
                             : static_cast<std::size_t>(g_utf8_next_char(markup.c_str() + i) - markup.c_str());
        if (++count == at) {
            return markup[start] == ' ' ? markup.substr(0, start) + "\n" + markup.substr(i)
                                        : markup.substr(0, i) + "\n" + markup.substr(i);
        }
    }
    return markup;
}

double Rebreak(PangoLayout* layout, const Language& lang, const std::string& markup, double width, bool balance)
{
    auto set = [&](double w) { pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE)); };
    set(width);
    const int n = pango_layout_get_line_count(layout);
    if (n < 2) {
        return width;
    }
    auto keeps = [&](double w) {
        set(w);
        return pango_layout_get_line_count(layout) == n && WidestLine(layout) <= w + 0.5;
    };
    if (balance) {
        double lo = width * 0.3, hi = width;
        for (int i = 0; i < 16; ++i) {
            const double mid = (lo + hi) / 2;
            (keeps(mid) ? hi : lo) = mid;
        }
        set(hi);
        if (!Orphan(layout, lang, balance)) {
            return hi;
        }
        set(width);
    }
    if (!Orphan(layout, lang, balance)) {
        return width;
    }
    for (double w = width * 0.99; w >= width * 0.5; w -= width * 0.01) {
        if (keeps(w) && !Orphan(layout, lang, balance)) {
            return w;
        }
    }
    // Filling lines greedily cannot move a word down when the last line
    // would then be the widest: end the line before it earlier by hand.
    set(width);
    const Chars ch = Decode(layout);
    PangoLayoutLine* before = pango_layout_get_line_readonly(layout, n - 2);
    const std::size_t b = CharAt(ch, before->start_index), e = CharAt(ch, before->start_index + before->length);
    int nAttrs = 0;
    const PangoLogAttr* la = pango_layout_get_log_attrs_readonly(layout, &nAttrs);
    std::vector<std::size_t> cuts;
    for (std::size_t p = e; p-- > b + 1;) {
        if (p < static_cast<std::size_t>(nAttrs) && la[p].is_line_break) {
            cuts.push_back(p);
        }
    }
    for (std::size_t p : cuts) {
        SetMarkup(layout, lang, WithBreakBefore(markup, p));
        if (pango_layout_get_line_count(layout) == n && WidestLine(layout) <= width + 0.5 &&
            !Orphan(layout, lang, balance)) {
            return width;
        }
    }
    // No break leaves more than one word there without another line: keep it.
    SetMarkup(layout, lang, markup);
    return width;
}

}  // namespace

PangoLayout* MakeLineLayout(cairo_t* cr, const Language& lang, const std::string& text, double size, bool bold,
                            const std::string& what)
{
    gchar* esc = g_markup_escape_text(text.c_str(), -1);
    PangoLayout* layout = MakeLayout(cr, lang, esc, size, bold, -1, PANGO_ALIGN_LEFT, 1.0);
    g_free(esc);
    CheckGlyphs(layout, what);
    return layout;
}

double DrawText(cairo_t* cr, const Language& lang, const std::string& markup, Box box, const TextStyle& style,
                const std::string& what)
{
    const double px = ShownScale(cr);
    const double floor = std::max(style.minScale, MinShownPx(style.role) / (style.size * px));
    for (double scale = 1.0;; scale -= 0.025) {
        const bool last = scale - 0.025 < floor - 1e-9;
        PangoLayout* layout = MakeLayout(cr, lang, markup, style.size * scale, style.bold, style.oneLine ? -1 : box.w,
                                         style.align, style.lineSpacing);
        double w = 0, h = 0;
        Measure(layout, w, h);
        // Thai marks may overhang the last letter by a pixel.
        const bool fits = w <= box.w + 2 && h <= box.h + 0.5;
        if (!fits && !last) {
            g_object_unref(layout);
            continue;
        }
        if (!fits) {
            ReportProblem(what + ": does not fit " + std::to_string(int(box.w)) + "x" + std::to_string(int(box.h)) +
                          " (needs " + std::to_string(int(w)) + "x" + std::to_string(int(h)) + ") at " +
                          std::to_string(int(style.size * scale * px * 10) / 10.0).substr(0, 4) +
                          " px in the window: \"" + PlainText(layout) + "\"");
        }
        double x = box.x, lw = box.w;
        if (style.oneLine) {
            lw = w;
        } else {
            lw = Rebreak(layout, lang, markup, box.w, style.balance);
            Measure(layout, w, h);
        }
        if (style.align == PANGO_ALIGN_CENTER) {
            x += (box.w - lw) / 2;
        } else if (style.align == PANGO_ALIGN_RIGHT) {
            x += box.w - lw;
        }
        CheckLegible(layout, style.role, style.size * scale * px, what);
        CheckGlyphs(layout, what);
        CheckLineEnds(layout, lang, what);
        double y = box.y;
        if (style.valign == VAlign::Middle) {
            y += (box.h - h) / 2;
        } else if (style.valign == VAlign::Bottom) {
            y += box.h - h;
        }
        SetColor(cr, style.color);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        return h;
    }
}

TextExtent MeasureText(cairo_t* cr, const Language& lang, const std::string& markup, double width,
                       const TextStyle& style)
{
    PangoLayout* layout = MakeLayout(cr, lang, markup, style.size, style.bold, style.oneLine ? -1 : width, style.align,
                                     style.lineSpacing);
    if (!style.oneLine) {
        Rebreak(layout, lang, markup, width, style.balance);
    }
    double w = 0, h = 0;
    Measure(layout, w, h);
    const TextExtent out{h, pango_layout_get_line_count(layout)};
    g_object_unref(layout);
    return out;
}

void DrawParagraphs(cairo_t* cr, const Language& lang, const std::string& markup, Box box, const std::string& what,
                    VAlign valign)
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
    const double px = ShownScale(cr);
    const double size = BODY_SHOWN_PX / px;
    const double floor = MinShownPx(Role::Body) / BODY_SHOWN_PX;
    for (double scale = g_bMeasuring ? 1.0 : g_bodyScale;; scale -= 0.0125) {
        const bool last = !g_bMeasuring || scale - 0.0125 < floor - 1e-9;
        const double s = size * scale;
        const double indent = 1.75 * s;
        const double gap = 0.6 * s;
        std::vector<PangoLayout*> layouts;
        std::vector<int> numbers;
        std::vector<std::string> texts;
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
            texts.push_back(text);
        }
        const bool fits = widest <= 0.5 && total <= box.h + 0.5;
        if (g_bMeasuring && (fits || last)) {
            g_bodyFit = std::min(g_bodyFit, scale);
        }
        if (fits || last) {
            if (!fits) {
                ReportProblem(what + ": does not fit " + std::to_string(int(box.w)) + "x" + std::to_string(int(box.h)) +
                              " (needs " + std::to_string(int(total)) + " high)");
            }
            if (!g_bMeasuring) {
                g_bodySizes.emplace_back(what, s * px);
            }
            double y = box.y;
            if (valign == VAlign::Middle && fits) {
                y += (box.h - total) / 2;
            } else if (valign == VAlign::Bottom && fits) {
                y += box.h - total;
            }
            for (std::size_t i = 0; i < layouts.size(); ++i) {
                const double width = box.w - (numbers[i] ? indent : 0);
                Rebreak(layouts[i], lang, texts[i], width, false);
                CheckLegible(layouts[i], Role::Body, s * px, what);
                CheckGlyphs(layouts[i], what);
                CheckLineEnds(layouts[i], lang, what);
                double w = 0, h = 0;
                Measure(layouts[i], w, h);
                double x = box.x;
                if (numbers[i] != 0) {
                    // Badge centred on the first line.
                    PangoLayoutIter* it = pango_layout_get_iter(layouts[i]);
                    PangoRectangle li, ll;
                    pango_layout_iter_get_line_extents(it, &li, &ll);
                    pango_layout_iter_free(it);
                    const double cy = y + (ll.y + ll.height / 2.0) / PANGO_SCALE;
                    const double r = 0.68 * s;
                    SetColor(cr, pal::BLUE);
                    cairo_arc(cr, x + r, cy, r, 0, 2 * M_PI);
                    cairo_fill(cr);
                    static const Language latin{"en", 0x0900, "en", "Noto Sans"};
                    const std::string digit = std::to_string(numbers[i]);
                    PangoLayout* num = MakeLayout(cr, latin, digit, 0.85 * s, true, 2 * r, PANGO_ALIGN_CENTER, 1.0);
                    double nw = 0, nh = 0;
                    Measure(num, nw, nh);
                    CheckLegible(num, Role::Label, 0.85 * s * px, what + " step number");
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

void DrawPopupFrame(cairo_t* cr, int w, int h)
{
    // A soft shadow inside the edge, deeper at the bottom and right as if
    // the pop-up lay on the window behind it, then a frame and a blue band
    // across the top: it reads as a pop-up over the main window's white.
    const double depth[4] = {14, 14, 26, 26};  // top, left, bottom, right
    const double dark[4] = {0.16, 0.16, 0.34, 0.34};
    for (int side = 0; side < 4; ++side) {
        const double d = depth[side];
        cairo_pattern_t* g = nullptr;
        switch (side) {
        case 0:
            g = cairo_pattern_create_linear(0, 0, 0, d);
            break;
        case 1:
            g = cairo_pattern_create_linear(0, 0, d, 0);
            break;
        case 2:
            g = cairo_pattern_create_linear(0, h, 0, h - d);
            break;
        default:
            g = cairo_pattern_create_linear(w, 0, w - d, 0);
            break;
        }
        cairo_pattern_add_color_stop_rgba(g, 0, pal::DARK.r, pal::DARK.g, pal::DARK.b, dark[side]);
        cairo_pattern_add_color_stop_rgba(g, 1, pal::DARK.r, pal::DARK.g, pal::DARK.b, 0);
        cairo_set_source(cr, g);
        // Mitred corners: each side fills a trapezoid.
        const double t = depth[0], l = depth[1], bo = depth[2], r = depth[3];
        const double quads[4][8] = {{0, 0, double(w), 0, w - r, t, l, t},
                                    {0, 0, l, t, l, h - bo, 0, double(h)},
                                    {0, double(h), l, h - bo, w - r, h - bo, double(w), double(h)},
                                    {double(w), 0, double(w), double(h), w - r, h - bo, w - r, t}};
        cairo_new_path(cr);
        for (int k = 0; k < 4; ++k) {
            cairo_line_to(cr, quads[side][2 * k], quads[side][2 * k + 1]);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    SetColor(cr, pal::BLUE);
    cairo_rectangle(cr, 0, 0, w, 12);
    cairo_fill(cr);
    cairo_set_line_width(cr, 4);
    cairo_rectangle(cr, 2, 2, w - 4.0, h - 4.0);
    cairo_stroke(cr);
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

Canvas::Canvas(int w, int h, double shown, unsigned alphaStep)
    : m_shown(shown), m_nAlphaStep(alphaStep), m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
      m_cr(cairo_create(m_surface))
{
    cairo_surface_set_user_data(m_surface, &SHOWN_KEY, &m_shown, nullptr);
}

Canvas::~Canvas()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

namespace {

// An anti-aliased edge over transparency: its colour is one of the palette's,
// off by the rounding of premultiplied storage. Put that colour back, and
// keep 7 levels of coverage (the window shows the pictures at about half
// size, which blends them anyway); both remove noise that the eye cannot see
// but the compressor pays for.
constexpr unsigned QUANT = 16;

void SnapEdgePixel(unsigned char* o, unsigned alphaStep)
{
    static const Rgb palette[] = {pal::BLUE,     pal::BLUE_LIGHT, pal::TEXT,      pal::BORDER, pal::WHITE,
                                  pal::BODY,     pal::BODY_TOP,   pal::BODY_SIDE, pal::CAP,    pal::CAP_TOP,
                                  pal::CAP_SIDE, pal::DARK,       pal::MARK,      pal::LED};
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
    const unsigned q = (a + alphaStep / 2) / alphaStep * alphaStep;
    if (q == 0) {
        o[3] = 0;
    } else {
        o[3] = static_cast<unsigned char>(std::min(q, 255u));
    }
}

}  // namespace

void Canvas::Save(const std::string& path)
{
    if (g_bMeasuring) {
        return;
    }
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
        unsigned char carry[3] = {static_cast<unsigned char>(pal::TEXT.r * 255),
                                  static_cast<unsigned char>(pal::TEXT.g * 255),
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
            if (m_bSnap) {
                SnapEdgePixel(o, m_nAlphaStep);
            }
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
