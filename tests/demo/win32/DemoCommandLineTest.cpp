// quelt-demo.exe's command line for real under Wine: a package named by a
// path outside the ANSI code page (a Greek folder name) is sent whole to
// the simulated machine, as Quelt.exe takes such a path.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/win32/ProgramRun.h"

namespace {

using namespace std::chrono_literals;

TEST(DemoCommandLine, PackageOutsideTheAnsiCodePageIsSentWhole)
{
    CTempDir dir;
    std::string strPackage(5000, '\0');
    for (std::size_t i = 0; i < strPackage.size(); ++i)
        strPackage[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    const std::filesystem::path pathPackage = dir.WriteFile(
        std::filesystem::path(L"\u03A0\u03B1\u03BA\u03AD\u03C4\u03BF") / L"KORVI_Ver1.20.bin", strPackage);
    const std::filesystem::path pathPictures = dir.Path() / L"pictures";
    CProgram demo(QUELT_DEMO_EXE, L"--scenario success --walkthrough \"" + pathPictures.wstring() + L"\" \"" +
                                      pathPackage.wstring() + L"\"");
    ASSERT_TRUE(demo.IsStarted());
    ASSERT_TRUE(demo.WaitEnd(240s)) << "the demo runs on";
    const std::string strOut = demo.Out() + demo.Err();
    EXPECT_EQ(demo.ExitCode(), 0u) << strOut;
    EXPECT_NE(strOut.find("the wizard ended with OK"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("the machine received 5002 bytes; the package arrived intact"), std::string::npos) << strOut;
}

}  // namespace
