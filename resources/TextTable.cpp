/*
 * Turns an embedded block of key=text lines into a map of wide strings and serves single texts
 * from it. LoadText asks LoadTextTable for the block's table; the first request loads the bytes
 * and runs Parse, which passes each text through WidenTableText. Parsing is all or nothing: one
 * bad line rejects the whole block, and its lookups then give empty strings.
 */
#include "resources/TextTable.h"

#include <memory>
#include <mutex>

#include "base/AppState.h"
#include "resources/ImageStore.h"

std::optional<std::wstring> WidenTableText(std::string_view strUtf8)
{
    std::wstring strOut;
    std::size_t i = 0;
    while (i < strUtf8.size()) {
        const auto b0 = static_cast<unsigned char>(strUtf8[i]);
        char32_t ch = 0;
        std::size_t nMore = 0;
        if (b0 < 0x80) {
            ch = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            ch = b0 & 0x1F;
            nMore = 1;
        } else if ((b0 & 0xF0) == 0xE0) {
            ch = b0 & 0x0F;
            nMore = 2;
        } else if ((b0 & 0xF8) == 0xF0) {
            ch = b0 & 0x07;
            nMore = 3;
        } else {
            return std::nullopt;
        }
        // Rejects a sequence cut off by the end before its bytes are read: E2 82 alone needs index
        // 2 of a 2-byte view.
        if (i + nMore >= strUtf8.size())
            return std::nullopt;
        for (std::size_t k = 1; k <= nMore; ++k) {
            const auto b = static_cast<unsigned char>(strUtf8[i + k]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            ch = (ch << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not text.
        static constexpr char32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
        // C1 81 decodes to 0x41, below the two-byte minimum 0x80, so it is refused.
        if (ch < MIN_FOR_LENGTH[nMore] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
            return std::nullopt;
        if constexpr (sizeof(wchar_t) == 2) {
            if (ch >= 0x10000) {
                // U+1F600 leaves 0xF600, which splits into D83D and DE00.
                ch -= 0x10000;
                strOut += static_cast<wchar_t>(0xD800 + (ch >> 10));
                strOut += static_cast<wchar_t>(0xDC00 + (ch & 0x3FF));
            } else {
                strOut += static_cast<wchar_t>(ch);
            }
        } else {
            strOut += static_cast<wchar_t>(ch);
        }
        i += nMore + 1;
    }
    return strOut;
}

std::optional<CTextTable> CTextTable::Parse(std::string_view strUtf8)
{
    CTextTable table;
    while (!strUtf8.empty()) {
        const std::size_t nEnd = strUtf8.find('\n');
        std::string_view strLine = strUtf8.substr(0, nEnd);
        // npos + 1 would wrap to 0 and parse the same last line forever.
        strUtf8 = nEnd == std::string_view::npos ? std::string_view() : strUtf8.substr(nEnd + 1);
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.remove_suffix(1);
        if (strLine.empty())
            continue;
        // The first "=" splits the line, so the text itself may contain more.
        const std::size_t nEq = strLine.find('=');
        if (nEq == std::string_view::npos || nEq == 0)
            return std::nullopt;
        std::string strText;
        const std::string_view strRaw = strLine.substr(nEq + 1);
        for (std::size_t i = 0; i < strRaw.size(); ++i) {
            // Matching single bytes before decoding is sound because UTF-8 continuation bytes are
            // never below 0x80. A backslash before any other character stays as written.
            if (strRaw[i] == '\\' && i + 1 < strRaw.size() && strRaw[i + 1] == 'n') {
                strText += '\n';
                ++i;
            } else {
                strText += strRaw[i];
            }
        }
        std::optional<std::wstring> strWide = WidenTableText(strText);
        if (!strWide)
            return std::nullopt;
        // emplace keeps the earlier entry and reports false for a repeated key.
        if (!table.m_mapTexts.emplace(std::string(strLine.substr(0, nEq)), std::move(*strWide)).second)
            return std::nullopt;
    }
    return table;
}

const std::wstring* CTextTable::Find(std::string_view strKey) const
{
    const auto it = m_mapTexts.find(strKey);
    return it == m_mapTexts.end() ? nullptr : &it->second;
}

const CTextTable* LoadTextTable(std::uint16_t wLangBase)
{
    static std::mutex s_mutex;
    // Parsed once per block; a block the program lacks is remembered too.
    static std::map<std::uint16_t, std::unique_ptr<CTextTable>> s_mapTables;
    // Held through loading and parsing, so simultaneous first callers cannot parse a block twice.
    const std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_mapTables.find(wLangBase);
    if (it != s_mapTables.end())
        return it->second.get();
    std::unique_ptr<CTextTable> pTable;
    const std::string strBlock = LoadTextBlock(MapImageId(TEXT_TABLE_ID, wLangBase));
    // An empty block parses successfully into an empty table, so it needs its own test to count as
    // absent.
    if (std::optional<CTextTable> table = CTextTable::Parse(strBlock); table && !strBlock.empty())
        pTable = std::make_unique<CTextTable>(std::move(*table));
    // The table lives on the heap and is never erased, so the pointer stays valid after the lock
    // is released.
    return s_mapTables.emplace(wLangBase, std::move(pTable)).first->second.get();
}

std::wstring LoadText(std::string_view strKey, std::uint16_t wLangBase)
{
    const CTextTable* pTable = LoadTextTable(wLangBase);
    // A missing table and a missing key end alike, in an empty string.
    const std::wstring* pText = pTable != nullptr ? pTable->Find(strKey) : nullptr;
    return pText != nullptr ? *pText : std::wstring();
}

std::wstring LoadText(std::string_view strKey)
{
    return LoadText(strKey, CAppState::Get().m_wLangBase);
}
