// `artgen rules`: each line-breaking rule of Drawing.cpp refuses the breaks
// it is there for. Every case puts one break back by hand (a line feed where
// a translation once broke) and must be refused for its rule's reason; the
// same text without it must pass.

#include <cairo.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include "Drawing.h"
#include "TextTable.h"

namespace {

struct Case {
    const char* lang;
    const char* text;  // "\n" marks the break put back
    const char* why;   // part of the reason the rule gives
};

const Case CASES[] = {
    // Chinese: words that hold together, characters that lean on the next.
    {"zh", "請按一\n下「確定」。", "word that holds together"},
    {"zh", "電源 LED 閃爍時放\n開按鈕。", "word that holds together"},
    {"zh", "請先拔下電源線，再\n插回去。", "leans on the next"},
    // Thai word groups.
    {"th", "รอจนไฟ LED ของปุ่ม\nหยุดชั่วคราวกะพริบ", "word that holds together"},
    {"th", "เปิด\nเครื่องในโหมดอัปเดต", "word that holds together"},
    {"th", "หากยังไม่มีผล โปรดติดต่อฝ่ายบริการลูกค้า\nของเรา:", "alone on the last line"},
    // Japanese: a line never starts with a particle.
    {"ja", "USBケーブルは|接続したまま|\nにしてください。", "particle"},
    // Negations.
    {"fr", "La mise à jour n’a\npas pris effet", "negation"},
    {"pl", "Aktualizacja nie\nzostała zastosowana", "negation"},
    // Lines ending on an article or a preposition.
    {"it", "Strumento di\naggiornamento firmware", "preposition"},
    {"it", "Avviare la macchina in\nmodalità di aggiornamento", "preposition"},
    {"es", "Herramienta de\nactualización de firmware", "preposition"},
    {"es", "Inicie la\nmáquina en modo de actualización", "article"},
    {"pt", "Inicie a máquina no\nmodo de atualização", "preposition"},
    // Fixed phrases.
    {"tr", "Duraklatma LED’i yanıp\nsönene kadar bekleyin", "fixed phrase"},
    {"tr", "Makineyi güncelleme\nmodunda başlatın", "fixed phrase"},
    {"tr", "Ürün\nyazılımı kesim makinesine gönderilemedi.", "fixed phrase"},
    {"es", "El firmware de la máquina de corte se\nha actualizado.", "pronoun"},
    {"es", "El firmware de la máquina de corte se ha\nactualizado.", "pronoun"},
    {"pt", "Mantenha o cabo\nUSB conectado.", "acronym"},
};

const Language& Find(const std::string& code)
{
    for (const Language& l : Languages()) {
        if (l.code == code) {
            return l;
        }
    }
    throw std::runtime_error("no language " + code);
}

// Problems reported for the text laid out on one line per line feed.
int Problems(cairo_t* cr, const Language& lang, const std::string& text)
{
    const int before = ProblemCount();
    TextStyle st;
    st.size = 20;
    DrawText(cr, lang, ToMarkup(lang, text, {}), {0, 0, 4000, 400}, st, "rule case " + lang.code);
    return ProblemCount() - before;
}

}  // namespace

int CheckBreakRules()
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(surface);
    int failures = 0;
    for (const Case& c : CASES) {
        const Language& lang = Find(c.lang);
        std::string text = c.text;
        std::cerr << "rule case " << c.lang << " \"" << text << "\" (expected: " << c.why << "):\n";
        if (Problems(cr, lang, text) == 0 || LastProblem().find(c.why) == std::string::npos) {
            std::cerr << "artgen rules: not refused for its reason\n";
            ++failures;
        }
        // Without the break, as one line: nothing to refuse.
        const std::size_t nl = text.find('\n');
        const bool space = nl > 0 && text[nl - 1] != '|' && lang.breaks == Breaks::Spaces;
        const std::string joined = text.substr(0, nl) + (space ? " " : "") + text.substr(nl + 1);
        if (Problems(cr, lang, joined) != 0) {
            std::cerr << "artgen rules: refused without the break\n";
            ++failures;
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return failures;
}
