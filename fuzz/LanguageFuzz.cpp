// The language choice from locale names and the environment. The choice
// depends only on the letters before "_", ".", "@" or "-"; LANGUAGE wins
// with its first known entry unless the messages locale is C or POSIX;
// otherwise the first set one of LC_ALL, LC_MESSAGES, LANG decides; and
// the picture block is always a supported one, English for the rest.

#include "fuzz/FuzzCheck.h"

#include "app/Language.h"
#include "app/linux/LocaleLanguage.h"

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr std::array<const char*, 4> ENV_NAMES = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
std::array<std::string, 4> g_arrValues;
std::array<bool, 4> g_arrSet;

const char* FakeGetEnv(const char* pszName)
{
    for (std::size_t i = 0; i < ENV_NAMES.size(); ++i) {
        if (std::strcmp(pszName, ENV_NAMES[i]) == 0) {
            return g_arrSet[i] ? g_arrValues[i].c_str() : nullptr;
        }
    }
    return nullptr;
}

std::string_view LanguagePart(std::string_view str)
{
    return str.substr(0, str.find_first_of("_.@-"));
}

bool IsC(std::string_view str)
{
    const std::string_view strBase = str.substr(0, str.find_first_of(".@"));
    return strBase.empty() || strBase == "C" || strBase == "POSIX";
}

// Known: the table maps it (English is the one known name that gives 9).
bool IsKnown(std::string_view str)
{
    return LangIdFromLocaleName(str) != LANG_ID_ENGLISH || LanguagePart(str) == "en";
}

std::uint16_t Model()
{
    std::string_view strLocale;
    for (std::size_t i = 1; i < 4; ++i) {
        if (g_arrSet[i] && !g_arrValues[i].empty()) {
            strLocale = g_arrValues[i];
            break;
        }
    }
    if (!IsC(strLocale) && g_arrSet[0]) {
        std::string_view strList = g_arrValues[0];
        while (!strList.empty()) {
            const std::size_t nColon = strList.find(':');
            const std::string_view strEntry = strList.substr(0, nColon);
            if (IsKnown(strEntry)) {
                return LangIdFromLocaleName(strEntry);
            }
            strList = nColon == std::string_view::npos ? std::string_view() : strList.substr(nColon + 1);
        }
    }
    return LangIdFromLocaleName(strLocale);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    CFuzzInput input(pData, cb);
    const std::uint8_t bSet = input.Byte();
    for (std::size_t i = 0; i < 4; ++i) {
        g_arrSet[i] = (bSet >> i & 1) != 0;
        g_arrValues[i] = std::string(input.Field());
    }

    for (const std::string& strValue : g_arrValues) {
        const std::uint16_t wId = LangIdFromLocaleName(strValue);
        // Only the language part counts: territory, code set and modifier
        // never change the choice.
        FUZZ_CHECK(wId == LangIdFromLocaleName(LanguagePart(strValue)));
        FUZZ_CHECK(wId == LangIdFromLocaleName(std::string(LanguagePart(strValue)) + "_XX.UTF-8@mod"));
        FUZZ_CHECK(wId != 0 && wId <= 0xFF);
    }

    const std::uint16_t wChosen = LangIdFromEnvironment(FakeGetEnv);
    FUZZ_CHECK(wChosen == Model());

    const std::uint16_t wBase = ChooseLangBase(wChosen);
    FUZZ_CHECK((wBase & 0xFF) == 0);
    // A block is its own language's block; anything else falls to English.
    FUZZ_CHECK(wBase == static_cast<std::uint16_t>(wChosen << 8) || wBase == 0x0900);
    FUZZ_CHECK(ChooseLangBase(static_cast<std::uint16_t>(wBase >> 8)) == wBase);
    // Sublanguages share their language's block.
    FUZZ_CHECK(ChooseLangBase(static_cast<std::uint16_t>(wChosen | (input.Byte() << 8))) == wBase);
    return 0;
}
