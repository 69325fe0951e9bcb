/*
 * Checks which file names count as a package and what version text is taken from them. One table
 * feeds one test: each row gives a name, whether it is accepted and, if so, the version expected.
 */
#include "update/PackageName.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const wchar_t* pszName;
    bool bAccepted;
    // nullptr in refused rows, which never reach the comparison; comparing a std::wstring with a
    // null pointer would be undefined.
    const wchar_t* pszVersion;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << testing::PrintToString(std::wstring(c.pszName));
}

class ParsePackageNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ParsePackageNameTest, AcceptsAndDerivesVersion)
{
    std::wstring strVersion = L"unchanged";
    const bool bAccepted = ParsePackageName(GetParam().pszName, strVersion);
    ASSERT_EQ(bAccepted, GetParam().bAccepted);
    if (bAccepted) {
        EXPECT_EQ(strVersion, GetParam().pszVersion);
        EXPECT_EQ(strVersion.size(), CCH_VERSION_TEXT);
    }
}

// In each accepted row the part after KORVI and its underscores, up to the next underscore, has 11
// characters: a head of 7 and a tail of 4. Ver1.20 loses "er" and gives V1.20. VER1.20 has no
// lower-case "er", and its last five characters, R1.20, are expected. Ver1.2.bin has 10 and
// Ver1.200.bin 12, so both are refused.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ParsePackageNameTest,
    testing::Values(NameCase{L"KORVI_Ver1.20.bin", true, L"V1.20"}, NameCase{L"__KORVI__Ver1.20.bin", true, L"V1.20"},
                    NameCase{L"_KORVI_Ver1.20.bin", true, L"V1.20"}, NameCase{L"KORVI__Ver1.20.bin", true, L"V1.20"},
                    NameCase{L"KORVI_Ver10.0.bin", true, L"V10.0"}, NameCase{L"KORVI_VER1.20.bin", true, L"R1.20"},
                    NameCase{L"KORVI_Ver1.20.BIN", true, L"V1.20"},
                    NameCase{L"KORVI_Ver1.20.bin_old.bin", true, L"V1.20"},
                    NameCase{L"KORVI_Ver1.20.bin_", true, L"V1.20"},
                    // "er" is looked for in the head only, and its first occurrence goes.
                    NameCase{L"KORVI_xyVer1.2bin", true, L"xyV1."}, NameCase{L"KORVI_Vererr1.bin", true, L"Verr1"},
                    NameCase{L"KORVI_Ver1.2.bin", false, nullptr}, NameCase{L"KORVI_Ver1.200.bin", false, nullptr},
                    NameCase{L"KORVI_Ver1.20_beta.bin", false, nullptr}, NameCase{L"korvi_Ver1.20.bin", false, nullptr},
                    NameCase{L"KORVI-Ver1.20.bin", false, nullptr}, NameCase{L"KORVI", false, nullptr},
                    NameCase{L"KORVI_", false, nullptr}, NameCase{L"", false, nullptr},
                    NameCase{L"___", false, nullptr}, NameCase{L"KORVIX_Ver1.20.bin", false, nullptr}));

}  // namespace
