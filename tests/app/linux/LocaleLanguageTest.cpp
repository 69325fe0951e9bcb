/*
 * Checks how a locale name or a set of locale variables becomes a language id and then a language
 * block. One table tests the name mapping alone, a second the choice among variables through a
 * fake lookup, and a third the same choice through the real process environment. The fake lookup
 * reads a shared map that each case replaces before its call; the real one needs the variables set
 * for the length of the call and restored afterwards.
 */
#include "app/AppPlatform.h"
#include "app/Language.h"
#include "app/linux/LocaleLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

struct LocaleCase {
    const char* pszLocale;
    // The language id moved up one byte: German is 0x07 in the environment tables and 0x0700 here.
    std::uint16_t wBase;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocaleCase; without it a failure shows raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os)
{
    *os << '"' << c.pszLocale << '"';
}

class LocaleNameTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNameTest, MapsToTheSameBlockAsWindows)
{
    EXPECT_EQ(ChooseLangBase(LangIdFromLocaleName(GetParam().pszLocale)), GetParam().wBase) << GetParam().pszLocale;
}

// Territory, codeset and modifier make no difference: de_AT@euro and plain de both give 0x0700.
// The cases d and deu make sure that neither a shortened nor a longer code passes for de.
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleNameTest,
    testing::Values(LocaleCase{"zh_CN.UTF-8", 0x0400}, LocaleCase{"zh_TW.Big5", 0x0400}, LocaleCase{"zh_HK", 0x0400},
                    LocaleCase{"cs_CZ.UTF-8", 0x0500}, LocaleCase{"da_DK", 0x0600}, LocaleCase{"de_DE.UTF-8", 0x0700},
                    LocaleCase{"de_AT@euro", 0x0700}, LocaleCase{"en_US.UTF-8", 0x0900}, LocaleCase{"es_MX", 0x0A00},
                    LocaleCase{"fr_CA.UTF-8", 0x0C00}, LocaleCase{"it_IT", 0x1000}, LocaleCase{"ja_JP.eucJP", 0x1100},
                    LocaleCase{"ko_KR.UTF-8", 0x1200}, LocaleCase{"nl_BE", 0x1300}, LocaleCase{"pl_PL", 0x1500},
                    LocaleCase{"pt_BR.UTF-8", 0x1600}, LocaleCase{"pt_PT", 0x1600}, LocaleCase{"ru_RU.KOI8-R", 0x1900},
                    LocaleCase{"sv_SE", 0x1D00}, LocaleCase{"th_TH.UTF-8", 0x1E00}, LocaleCase{"tr_TR", 0x1F00},
                    LocaleCase{"id_ID", 0x2100}, LocaleCase{"fil_PH.UTF-8", 0x6400}, LocaleCase{"tl_PH", 0x6400},
                    LocaleCase{"de", 0x0700},
                    // C, POSIX, empty, unknown and unsupported languages: English.
                    LocaleCase{"C", 0x0900}, LocaleCase{"C.UTF-8", 0x0900}, LocaleCase{"POSIX", 0x0900},
                    LocaleCase{"", 0x0900}, LocaleCase{"hu_HU", 0x0900}, LocaleCase{"el_GR", 0x0900},
                    LocaleCase{"xx_YY", 0x0900}, LocaleCase{"d", 0x0900}, LocaleCase{"deu", 0x0900}));

// Global because FakeGetEnv is a plain function and can carry no state of its own.
std::map<std::string, std::string> g_env;

const char* FakeGetEnv(const char* pszName)
{
    const auto it = g_env.find(pszName);
    // Null means unset, as with getenv, while a variable set to nothing gives an empty string. The
    // pointer is good only until g_env changes.
    return it == g_env.end() ? nullptr : it->second.c_str();
}

struct EnvCase {
    std::map<std::string, std::string> env;
    std::uint16_t wLangId;
};

void PrintTo(const EnvCase& c, std::ostream* os)
{
    for (const auto& [name, value] : c.env) {
        *os << name << '=' << value << ' ';
    }
}

class LocaleEnvironmentTest : public testing::TestWithParam<EnvCase> {};

TEST_P(LocaleEnvironmentTest, FollowsTheUsualPrecedence)
{
    // Replaces the whole map, so no variable of an earlier case remains.
    g_env = GetParam().env;
    EXPECT_EQ(LangIdFromEnvironment(FakeGetEnv), GetParam().wLangId);
}

// LC_ALL beats LC_MESSAGES, which beats LANG: with ja_JP, fr_FR and de_DE in that order the result
// is 0x11. An empty LC_ALL counts as unset, so LANG decides and gives 0x07.
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleEnvironmentTest,
    testing::Values(EnvCase{{}, 0x09}, EnvCase{{{"LANG", "de_DE.UTF-8"}}, 0x07},
                    EnvCase{{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, 0x0C},
                    EnvCase{{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "ja_JP"}}, 0x11},
                    EnvCase{{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}}, 0x07},
                    // LANGUAGE comes first: its first known entry wins.
                    EnvCase{{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "pl:de"}}, 0x15},
                    EnvCase{{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "xx:pt_BR:de"}}, 0x16},
                    EnvCase{{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "xx"}}, 0x07},
                    // Under the C locale LANGUAGE does not apply.
                    EnvCase{{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, 0x09}, EnvCase{{{"LANGUAGE", "de"}}, 0x09}));

// The locale variables of the process set as given for one scope, and put
// back as they were.
class CLocaleVariables {
public:
    // Names in env must be among NAMES, since only those are saved and restored.
    explicit CLocaleVariables(const std::map<std::string, std::string>& env)
    {
        for (const char* pszName : NAMES) {
            const char* pszValue = std::getenv(pszName);
            // Copied before the unset, which may invalidate getenv's pointer; nullopt keeps unset
            // apart from empty.
            m_saved[pszName] = pszValue != nullptr ? std::optional<std::string>(pszValue) : std::nullopt;
            ::unsetenv(pszName);
        }
        // Runs after all names are cleared, so the computer's own settings can't outrank the
        // case's.
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~CLocaleVariables()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // A copy would restore the variables a second time, possibly too early.
    CLocaleVariables(const CLocaleVariables&) = delete;
    CLocaleVariables& operator=(const CLocaleVariables&) = delete;

private:
    static constexpr const char* NAMES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::optional<std::string>> m_saved;
};

class UserUiLanguageTest : public testing::TestWithParam<EnvCase> {};

// What the program asks at its start: the process's own environment.
TEST_P(UserUiLanguageTest, FollowsTheProcessEnvironment)
{
    // Needs a name: a temporary would restore the environment before the next line reads it.
    const CLocaleVariables variables(GetParam().env);
    EXPECT_EQ(GetUserUiLanguage(), GetParam().wLangId);
}

INSTANTIATE_TEST_SUITE_P(Table, UserUiLanguageTest,
                         testing::Values(EnvCase{{}, 0x09}, EnvCase{{{"LANG", "de_DE.UTF-8"}}, 0x07},
                                         EnvCase{{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, 0x11},
                                         EnvCase{{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "pl:de"}}, 0x15}));

}  // namespace
