#pragma once
// The translation table: every text of the pictures in every language.

#include <map>
#include <string>
#include <vector>

// Where a line may end, besides the rules every language shares.
enum class Breaks {
    Spaces,      // only at spaces (Latin, Cyrillic, Korean)
    Ideographs,  // between characters (Chinese)
    Phrases,     // only at "|" marks in the table and after 、。 (Japanese)
    Dictionary,  // at word boundaries found by the shaper (Thai)
};

struct Language {
    std::string code;    // key in the table
    unsigned base;       // resource-id base of the language block
    std::string pango;   // language tag set on every layout
    std::string family;  // font family list
    Breaks breaks = Breaks::Spaces;
    double sizeFactor = 1.0;     // drawn size over nominal size: matches Latin x-height
    bool bindOneLetter = false;  // a one-letter word never ends a line
};

const std::vector<Language>& Languages();

class TextTable {
public:
    // Reads the table; throws std::runtime_error with file and line on a
    // syntax error, an unknown language, or a key missing a language.
    explicit TextTable(const std::string& path);

    // The text of a key in a language; throws when absent.
    const std::string& Get(const std::string& key, const std::string& lang) const;

private:
    std::map<std::string, std::map<std::string, std::string>> m_texts;
};
