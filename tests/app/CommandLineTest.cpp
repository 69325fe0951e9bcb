// The command line's forms: a package, --help, --version, else usage.

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "app/CommandLine.h"

// An option counts only as the sole argument: "--help" alone is Help, but with "--version" after
// it the line is Usage. Matching is case-sensitive, so "--HELP" is Usage. "/h" is taken as a
// package name, while "-h" is an unknown option.
TEST(CommandLine, EachFormIsTakenForWhatItIs)
{
    const struct {
        std::vector<std::wstring> arrArgs;
        ECommand eCommand;
        // Null differs from L"": the empty argument still names a package.
        const wchar_t* pszPackage;  // null: none named
    } CASES[] = {
        {{}, ECommand::Run, nullptr},
        {{L"KORVI_Ver1.20.bin"}, ECommand::Run, L"KORVI_Ver1.20.bin"},
        {{L""}, ECommand::Run, L""},
        {{L"--help"}, ECommand::Help, nullptr},
        {{L"/?"}, ECommand::Help, nullptr},
        {{L"/?", L"KORVI_Ver1.20.bin"}, ECommand::Usage, nullptr},
        {{L"/h"}, ECommand::Run, L"/h"},
        {{L"--version"}, ECommand::Version, nullptr},
        {{L"-h"}, ECommand::Usage, nullptr},
        {{L"--HELP"}, ECommand::Usage, nullptr},
        {{L"--help", L"--version"}, ECommand::Usage, nullptr},
        {{L"--version", L"KORVI_Ver1.20.bin"}, ECommand::Usage, nullptr},
        {{L"--", L"KORVI_Ver1.20.bin"}, ECommand::Usage, nullptr},
        {{L"a.bin", L"b.bin"}, ECommand::Usage, nullptr},
    };
    for (std::size_t i = 0; i < std::size(CASES); ++i) {
        const auto& c = CASES[i];
        const COMMAND_LINE cmd = ParseCommandLine(c.arrArgs);
        EXPECT_EQ(cmd.eCommand, c.eCommand) << "case " << i;
        // Only bPackage tells an empty argument from no argument, since strPackage is empty in
        // both cases.
        EXPECT_EQ(cmd.bPackage, c.pszPackage != nullptr) << "case " << i;
        EXPECT_EQ(cmd.strPackage, c.pszPackage != nullptr ? c.pszPackage : L"") << "case " << i;
    }
}

// The folder is cut off after the last slash or backslash, and an extension such as ".exe" stays
// in the name.
TEST(CommandLine, UsageNamesTheProgramByItsFileName)
{
    EXPECT_EQ(UsageLine(L"/usr/bin/quelt"), L"usage: quelt [PACKAGE | --help | --version]\n");
    EXPECT_EQ(UsageLine(L"C:\\Tools\\Quelt.exe"), L"usage: Quelt.exe [PACKAGE | --help | --version]\n");
    EXPECT_EQ(VersionText(), L"1.20");
}
