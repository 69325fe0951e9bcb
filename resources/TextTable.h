#pragma once
// What the screens say, for screen readers: the texts of the pictures in
// each language, compiled in at build time from the same table the
// pictures are drawn from (tools/artgen/Texts.txt, resources/TextTable.cmake)
// and embedded beside the pictures, one block per language under the
// relative id TEXT_TABLE_ID. Placeholders are expanded and layout marks
// resolved: the texts read as the pictures do.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The text block's id relative to the language block, like an image id.
inline constexpr unsigned TEXT_TABLE_ID = 99;

class CTextTable {
public:
    // Reads a block: UTF-8 lines "key=text", a paragraph break written as
    // the two characters \n. Empty when a line has no "=" or an empty key,
    // a key comes twice, or the bytes are not UTF-8.
    static std::optional<CTextTable> Parse(std::string_view strUtf8);

    // The text of a key, or null.
    const std::wstring* Find(std::string_view strKey) const;
    const std::map<std::string, std::wstring, std::less<>>& Entries() const noexcept { return m_mapTexts; }

private:
    std::map<std::string, std::wstring, std::less<>> m_mapTexts;
};

// UTF-8 to the platform's wide text (UTF-16 on Windows, UTF-32 elsewhere);
// nothing when the bytes are not UTF-8.
std::optional<std::wstring> WidenTableText(std::string_view strUtf8);

// The embedded table of a language block (0x0900: English), read once and
// kept; null when the program holds none for it or it does not parse. Any
// thread.
const CTextTable* LoadTextTable(std::uint16_t wLangBase);

// The text of a key in a language block, or in the chosen one (the state's
// m_wLangBase); empty when there is none.
std::wstring LoadText(std::string_view strKey, std::uint16_t wLangBase);
std::wstring LoadText(std::string_view strKey);
