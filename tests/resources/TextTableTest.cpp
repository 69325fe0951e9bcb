// The screens' texts as the program carries them: generated at build time
// from the pictures' translation table, one block per language.

#include "resources/TextTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "resources/ImageCatalogue.h"

namespace {

// The keys of the pictures' translation table, read from the source.
std::vector<std::string> SourceKeys()
{
    // A file that cannot be opened leaves the list empty; the caller's lower limit on the key
    // count turns that into a failure.
    std::ifstream in(QUELT_TEXTS_FILE);
    std::vector<std::string> arrKeys;
    // A key is a whole line in brackets: "[connect.head]" gives "connect.head". The length test
    // drops "[]", which would give an empty key.
    for (std::string strLine; std::getline(in, strLine);)
        if (strLine.size() > 2 && strLine.front() == '[' && strLine.back() == ']')
            arrKeys.push_back(strLine.substr(1, strLine.size() - 2));
    return arrKeys;
}

// Four hex digits, such as "0900", used to name the block in failure messages.
std::string BlockName(std::uint16_t wBlock)
{
    char sz[8];
    std::snprintf(sz, sizeof sz, "%04X", static_cast<unsigned>(wBlock));
    return sz;
}

}  // namespace

// Reads the keys from the translation source and holds every language's table against them in both
// directions: each key must be found, and the entry count must leave no room for extras.
TEST(TextTable, EveryLanguageHasEveryTextReadyToSpeak)
{
    const std::vector<std::string> arrKeys = SourceKeys();
    ASSERT_GT(arrKeys.size(), 30u) << QUELT_TEXTS_FILE;
    for (const std::uint16_t wBlock : ARR_IMAGE_LANGUAGE_BLOCKS) {
        SCOPED_TRACE("block " + BlockName(wBlock));
        const CTextTable* pTable = LoadTextTable(wBlock);
        ASSERT_NE(pTable, nullptr);
        // Every key of the source and the support address, nothing else;
        // the step text as one entry per step screen (<screen>.step).
        std::size_t nSteps = 0;
        for (const auto& [strKey, strText] : pTable->Entries())
            if (strKey.ends_with(".step")) {
                ++nSteps;
                // ".step" is five characters long, so the screen name is what remains. Each step
                // entry must belong to a screen that also has a heading.
                EXPECT_NE(pTable->Find(strKey.substr(0, strKey.size() - 5) + ".head"), nullptr) << strKey;
            }
        EXPECT_EQ(nSteps, 5u);
        // The source's single step key is replaced by one entry for each step screen, and the
        // support address is added. With 40 source keys the table must hold 40 - 1 + 5 + 1 = 45
        // entries.
        EXPECT_EQ(pTable->Entries().size(), arrKeys.size() - 1 + nSteps + 1);
        for (const std::string& strKey : arrKeys) {
            // This key exists only in the source; its text was checked above under the names of
            // the step screens.
            if (strKey == "screen.step")
                continue;
            const std::wstring* pText = pTable->Find(strKey);
            ASSERT_NE(pText, nullptr) << strKey;
            EXPECT_FALSE(pText->empty()) << strKey;
            // No placeholder, layout mark or escape is left to be read out.
            for (const wchar_t ch : std::wstring(L"{}~^|\\"))
                EXPECT_EQ(pText->find(ch), std::wstring::npos) << strKey << " holds '" << static_cast<char>(ch) << "'";
        }
        // The placeholders became this language's button names.
        const auto text = [&](const char* pszKey) {
            // A missing key becomes an empty string here, which the assertion on strPart below
            // catches.
            const std::wstring* p = pTable->Find(pszKey);
            return p != nullptr ? *p : std::wstring();
        };
        // Each row pairs a text with a part it must contain. The button names are looked up in the
        // same table, so the check follows the language without translations written out here.
        const struct {
            const char* pszKey;
            std::wstring strPart;
        } arrParts[] = {
            {"connect.body", text("btn.ok")},          {"confirm.body", text("btn.ok")},
            {"confirm.body", text("btn.cancel")},      {"updated.body", text("btn.close")},
            {"latest.body", text("btn.close")},        {"failed.body", text("btn.try_again")},
            {"title.version", L"" QUELT_VERSION_TEXT},
        };
        for (const auto& part : arrParts) {
            // Searching for an empty string succeeds at position 0, so without this a missing
            // button name would let the next check pass.
            ASSERT_FALSE(part.strPart.empty());
            EXPECT_NE(text(part.pszKey).find(part.strPart), std::wstring::npos) << part.pszKey;
        }
        EXPECT_NE(text("support.email").find(L'@'), std::wstring::npos);
    }
}

// What the pictures show, word for word, with the marks resolved.
TEST(TextTable, ReadsAsThePicturesShow)
{
    // Texts are compared whole, so a leftover mark, a lost space or a lost paragraph break fails.
    // Letters outside ASCII are mostly written as escapes, which do not depend on the encoding of
    // this source.
    const struct {
        std::uint16_t wBlock;
        const char* pszKey;
        const wchar_t* pszText;
    } arrCases[] = {
        {0x0900, "connect.head", L"Connect the machine"},
        {0x0700, "connect.head", L"Schneideplotter anschlie\u00DFen"},
        {0x0700, "btn.cancel", L"ABBRECHEN"},
        // {OK} and {CANCEL}; paragraphs stay apart.
        {0x0700, "confirm.body",
         L"Die Firmware des Schneideplotters wird jetzt aktualisiert.\nLassen Sie das USB-Kabel angeschlossen, bis "
         L"das Update abgeschlossen ist.\nKlicken Sie auf OK, um fortzufahren, oder auf ABBRECHEN, um abzubrechen."},
        // {VERSION}.
        {0x0900, "title.version", L"Tool version " QUELT_VERSION_TEXT},
        // Japanese phrase marks "|" go, the brackets around a button name stay.
        {0x1100, "connect.head", L"\u672C\u4F53\u3092\u63A5\u7D9A\u3057\u3066\u304F\u3060\u3055\u3044"},
        {0x1100, "btn.close", L"\u9589\u3058\u308B"},
        // Thai no-break mark "^" goes: "สาย^ไฟ".
        {0x1E00, "label.power_cable", L"\u0E2A\u0E32\u0E22\u0E44\u0E1F"},
        {0x0900, "support.email", L"support@example.com"},
    };
    for (const auto& c : arrCases)
        EXPECT_EQ(LoadText(c.pszKey, c.wBlock), c.pszText) << BlockName(c.wBlock) << " " << c.pszKey;
    // "~" becomes a space: "ประมาณ~5 วินาที".
    const std::wstring strThaiBoot = LoadText("boot.body", 0x1E00);
    // Only the phrase around the former mark is searched for, so the rest of the text can change
    // without touching this test.
    EXPECT_NE(strThaiBoot.find(L"\u0E1B\u0E23\u0E30\u0E21\u0E32\u0E13 5 "), std::wstring::npos);
}

// LoadText gives an empty string both for an absent block and for an absent key. A caller that has
// to tell them apart needs LoadTextTable, which returns null for the block.
TEST(TextTable, AbsentBlockOrKeyGivesNothing)
{
    EXPECT_EQ(LoadTextTable(0x7700), nullptr);
    EXPECT_EQ(LoadText("connect.head", 0x7700), L"");
    EXPECT_EQ(LoadText("no.such.key", 0x0900), L"");
}

TEST(TextTable, ParsesLinesAndRefusesWhatIsNotATable)
{
    // A backslash followed by n inside the text becomes a line break, while a real newline ends
    // the entry. Only the first "=" separates key and text. U+1F600 needs two units where wchar_t
    // is 16 bits: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give 0xD83D and whose
    // lower ten bits 0x200 give 0xDE00. One bad line or byte sequence refuses the whole table.
    const struct {
        const char* pszName;
        std::string strBlock;
        bool bParses;
        const char* pszKey;
        std::wstring strText;
    } arrCases[] = {
        {"paragraphs", "a=one\\ntwo\n", true, "a", L"one\ntwo"},
        {"CRLF and blank lines", "\r\na=x\r\n\r\nb=y\r\n", true, "b", L"y"},
        {"= inside the text", "a=b=c\n", true, "a", L"b=c"},
        {"no newline at the end", "a=x", true, "a", L"x"},
        {"empty text", "a=\n", true, "a", L""},
        {"two-byte UTF-8", "a=\xC3\x9F\n", true, "a", L"\u00DF"},
        {"outside the basic plane", "a=\xF0\x9F\x98\x80\n", true, "a",
         sizeof(wchar_t) == 2 ? std::wstring(L"\xD83D\xDE00") : std::wstring(1, static_cast<wchar_t>(0x1F600))},
        {"no =", "a\n", false, nullptr, {}},
        {"empty key", "=x\n", false, nullptr, {}},
        {"key twice", "a=x\na=y\n", false, nullptr, {}},
        {"truncated sequence", "a=\xC3\n", false, nullptr, {}},
        {"sequence cut by the end", "a=\xE2\x82", false, nullptr, {}},
        {"overlong form", "a=\xC0\xAF\n", false, nullptr, {}},
        {"surrogate", "a=\xED\xA0\x80\n", false, nullptr, {}},
        {"stray continuation byte", "a=\x80\n", false, nullptr, {}},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        const std::optional<CTextTable> table = CTextTable::Parse(c.strBlock);
        // Fatal, because the code below dereferences the optional whenever the row says the block
        // parses.
        ASSERT_EQ(table.has_value(), c.bParses);
        if (!c.bParses)
            continue;
        // pText is used only while the local table exists. Refused rows have a null key and never
        // get this far.
        const std::wstring* pText = table->Find(c.pszKey);
        ASSERT_NE(pText, nullptr);
        EXPECT_EQ(*pText, c.strText);
    }
}
