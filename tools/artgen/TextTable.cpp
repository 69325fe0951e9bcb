/*
 * Loads the translation table and answers lookups by key and language. The constructor takes each
 * line as a [key] heading or as a text for the latest heading, then checks that every key has a
 * text for each entry of Languages(). A table that could be constructed is therefore complete, and
 * Get throws only for a key or language it does not know. Languages() joins the program's block
 * list with the drawing settings and also decides which codes the table accepts.
 */
#include "TextTable.h"

#include "resources/Languages.h"

#include <fstream>
#include <map>
#include <stdexcept>

// The languages and their blocks are the program's list
// (resources/Languages.txt); here is how each is drawn where it is not
// plain Latin text (the block is filled in from the list).
const std::vector<Language>& Languages()
{
    static const std::string latin = "Noto Sans";
    static const std::map<std::string, Language> drawn = {
        {"zh", {"zh", 0, "zh-tw", "Noto Sans CJK TC, " + latin, Breaks::Ideographs}},
        {"cs", {"cs", 0, "cs", latin, Breaks::Spaces, 1.0, true}},
        {"ja", {"ja", 0, "ja", "Noto Sans CJK JP, " + latin, Breaks::Phrases}},
        {"ko", {"ko", 0, "ko", "Noto Sans CJK KR, " + latin}},
        {"pl", {"pl", 0, "pl", latin, Breaks::Spaces, 1.0, true}},
        {"ru", {"ru", 0, "ru", latin, Breaks::Spaces, 1.0, true}},
        // Thai letters are small for their size: drawn 15 % larger.
        {"th", {"th", 0, "th", "Noto Sans Thai, " + latin, Breaks::Dictionary, 1.15}},
    };
    // Built on the first call and kept, so references into the list stay valid between calls. It
    // follows the order of LANGUAGE_BLOCKS; a code without an entry in `drawn` gets the Latin font
    // and its own code as language tag.
    static const std::vector<Language> langs = [] {
        std::vector<Language> list;
        for (const SLanguageBlock& block : LANGUAGE_BLOCKS) {
            const auto it = drawn.find(block.pszCode);
            Language lang = it != drawn.end() ? it->second : Language{block.pszCode, 0, block.pszCode, latin};
            lang.base = block.wBlock;
            list.push_back(lang);
        }
        return list;
    }();
    return langs;
}

static std::string Trim(const std::string& s)
{
    // Stripping the carriage return lets tables with Windows line ends read the same.
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

static std::string Unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a backslash followed by n is replaced; any other backslash stays as written.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

TextTable::TextTable(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::string line;
    std::string key;
    int nLine = 0;
    auto fail = [&](const std::string& what) {
        throw std::runtime_error(path + ":" + std::to_string(nLine) + ": " + what);
    };
    while (std::getline(in, line)) {
        ++nLine;
        const std::string t = Trim(line);
        // A # starts a comment only at the front of a line; inside a text it is kept, as the
        // figure formats need.
        if (t.empty() || t[0] == '#') {
            continue;
        }
        if (t.front() == '[') {
            if (t.back() != ']') {
                fail("bad key line");
            }
            key = t.substr(1, t.size() - 2);
            if (m_texts.count(key) != 0) {
                fail("key [" + key + "] twice");
            }
            // Creates the entry at once, so a repeated heading is noticed and a key without texts
            // fails the final check.
            m_texts[key];
            continue;
        }
        // The first = splits the line, so the text may contain more of them.
        const auto eq = t.find('=');
        if (eq == std::string::npos || key.empty()) {
            fail("expected 'lang = text'");
        }
        const std::string lang = Trim(t.substr(0, eq));
        bool known = false;
        for (const auto& l : Languages()) {
            known = known || l.code == lang;
        }
        if (!known) {
            fail("unknown language '" + lang + "'");
        }
        if (m_texts[key].count(lang) != 0) {
            fail("[" + key + "] has '" + lang + "' twice");
        }
        // An empty text is stored too and counts as present.
        m_texts[key][lang] = Unescape(Trim(t.substr(eq + 1)));
    }
    for (const auto& [k, texts] : m_texts) {
        for (const auto& l : Languages()) {
            if (texts.count(l.code) == 0) {
                throw std::runtime_error(path + ": [" + k + "] has no text for '" + l.code + "'");
            }
        }
    }
}

// The reference points into the table and is valid as long as the table lives.
const std::string& TextTable::Get(const std::string& key, const std::string& lang) const
{
    const auto it = m_texts.find(key);
    if (it == m_texts.end() || it->second.count(lang) == 0) {
        throw std::runtime_error("no text [" + key + "] for '" + lang + "'");
    }
    return it->second.at(lang);
}
