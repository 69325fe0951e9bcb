// "quelt [PACKAGE]" for real: the built program, copied alone into a
// folder, started with each command line under an X display; its windows
// are watched and pressed with xdotool, its exit status and standard error
// read. Nothing in it is replaced.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/linux/ProgramDriver.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

enum class EOutcome {
    Connect,         // the title, then the connect screen
    EndsAfterTitle,  // the title, then the program ends: no package
    Chooser,         // the title, then the file chooser
    Usage,           // the usage line on standard error, no window
    Help,            // the usage line on standard output, no window
    Version,         // the version on standard output, no window
};

struct RUN_CASE {
    const char* pszName;
    std::vector<std::string> listArgs;  // "@" stands for the package folder
    bool bCwdPackages;                  // started in the package folder (else the program's)
    bool bPackageBeside;                // KORVI_Ver1.20.bin beside the program
    EOutcome eOutcome;
};
void PrintTo(const RUN_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

const RUN_CASE CASES[] = {
    {"PackageByFullPath", {"@KORVI_Ver1.20.bin"}, false, false, EOutcome::Connect},
    {"PackageByRelativePath", {"KORVI_Ver1.30.bin"}, true, false, EOutcome::Connect},
    {"PackageWithUpperCaseExtension", {"@KORVI_Ver1.40.BIN"}, false, false, EOutcome::Connect},
    {"RefusedName", {"@notes.bin"}, false, false, EOutcome::EndsAfterTitle},
    {"AcceptedNameWithoutBinExtension", {"@KORVI_Ver1.20.txt"}, false, false, EOutcome::EndsAfterTitle},
    {"Folder", {"@KORVI_Ver9.99.bin"}, false, false, EOutcome::EndsAfterTitle},
    {"MissingFile", {"@KORVI_Ver1.21.bin"}, false, false, EOutcome::EndsAfterTitle},
    {"EmptyArgument", {""}, false, false, EOutcome::EndsAfterTitle},
    {"RefusedArgumentWinsOverThePackageBeside", {"@notes.bin"}, false, true, EOutcome::EndsAfterTitle},
    {"NoArgumentTakesThePackageBeside", {}, false, true, EOutcome::Connect},
    {"NoArgumentNothingBesideAsks", {}, false, false, EOutcome::Chooser},
    {"TwoArguments", {"@KORVI_Ver1.20.bin", "@KORVI_Ver1.30.bin"}, false, false, EOutcome::Usage},
    {"UnknownOption", {"--verbose"}, false, false, EOutcome::Usage},
    {"OptionBeforeThePackage", {"--", "@KORVI_Ver1.20.bin"}, false, false, EOutcome::Usage},
    {"ShortHelpIsUnknown", {"-h"}, false, false, EOutcome::Usage},
    {"HelpOption", {"--help"}, false, false, EOutcome::Help},
    {"VersionOption", {"--version"}, false, false, EOutcome::Version},
    {"HelpWithAPackage", {"--help", "@KORVI_Ver1.20.bin"}, false, false, EOutcome::Usage},
};

class CommandLineRun : public testing::TestWithParam<RUN_CASE> {
protected:
    void SetUp() override
    {
        m_pathExe = m_dirProgram.Path() / "quelt";
        fs::copy_file(QUELT_EXE, m_pathExe);
        for (const char* pszName :
             {"KORVI_Ver1.20.bin", "KORVI_Ver1.30.bin", "KORVI_Ver1.40.BIN", "notes.bin", "KORVI_Ver1.20.txt"})
            m_dirPackages.WriteFile(pszName, "package");
        m_dirPackages.MakeDir("KORVI_Ver9.99.bin");
    }

    CTempDir m_dirProgram;
    CTempDir m_dirPackages;
    fs::path m_pathExe;
};

TEST_P(CommandLineRun, Run)
{
    const RUN_CASE& c = GetParam();
    if (c.bPackageBeside)
        m_dirProgram.WriteFile("KORVI_Ver1.20.bin", "package");
    std::vector<std::string> listArgs;
    for (const std::string& str : c.listArgs)
        listArgs.push_back(!str.empty() && str[0] == '@' ? (m_dirPackages.Path() / str.substr(1)).string() : str);
    const bool bNoWindow =
        c.eOutcome == EOutcome::Usage || c.eOutcome == EOutcome::Help || c.eOutcome == EOutcome::Version;
    SProgramStart start;
    start.listArgs = listArgs;
    start.pathCwd = c.bCwdPackages ? m_dirPackages.Path() : m_dirProgram.Path();
    start.bDisplay = !bNoWindow;
    CProgram run(m_pathExe, start);
    ASSERT_GT(run.Pid(), 0);

    const std::string strUsage = "usage: quelt [PACKAGE | --help | --version]\n";
    if (bNoWindow) {
        struct {
            int nStatus;
            std::string strOut, strErr;
        } expected;
        if (c.eOutcome == EOutcome::Usage)
            expected = {2, "", strUsage};
        else if (c.eOutcome == EOutcome::Help)
            expected = {0, strUsage, ""};
        else
            expected = {0, "1.20\n", ""};
        EXPECT_EQ(run.WaitExit(20s), expected.nStatus);
        EXPECT_EQ(run.Out(), expected.strOut);
        EXPECT_EQ(run.Err(), expected.strErr);
        return;
    }

    // The title alone (the main window comes when it goes).
    std::vector<SWindow> list;
    ASSERT_TRUE(WaitWindows(
        run, [](const std::vector<SWindow>& l) { return l.size() == 1 && l[0].cx > 0; }, 30s, list))
        << "no title; stderr: " << run.Err();
    const SWindow main = list[0];  // the title, of the main window's size
    // A click ends the title at once.
    ClickIn(main.strId, 100, 100);

    switch (c.eOutcome) {
    case EOutcome::Connect:
        // The main window alone, and the program waits for OK.
        ASSERT_TRUE(WaitWindows(
            run, [&](const std::vector<SWindow>& l) { return l.size() == 1 && l[0].strId != main.strId; }, 20s, list))
            << "no connect screen; stderr: " << run.Err();
        EXPECT_TRUE(run.Running());
        break;
    case EOutcome::EndsAfterTitle:
        // Ended before any update.
        EXPECT_EQ(run.WaitExit(20s), 3);
        break;
    case EOutcome::Chooser: {
        // A window of another size beside the main window: the chooser.
        ASSERT_TRUE(WaitWindows(
            run,
            [&](const std::vector<SWindow>& l) { return l.size() == 2 && (l[0].cx != l[1].cx || l[0].cy != l[1].cy); },
            20s, list))
            << "no chooser; stderr: " << run.Err();
        const SWindow& chooser = (list[0].cx == main.cx && list[0].cy == main.cy) ? list[1] : list[0];
        PressKey(chooser.strId, "Escape");
        EXPECT_EQ(run.WaitExit(20s), 3);
        break;
    }
    case EOutcome::Usage:
    case EOutcome::Help:
    case EOutcome::Version:
        break;
    }
    // Nothing is reported in words, a refused package included.
    EXPECT_EQ(run.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineRun, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<RUN_CASE>& param) {
                             return std::string(param.param.pszName);
                         });

// No display at all (started from a text console, or with DISPLAY lost
// under sudo): no window can be made, and the program says so in a line
// of its own and ends with the status of a run that ended before any
// update, not with Qt's abort.
TEST(NoDisplay, EndsWithStatusThreeAndSaysWhy)
{
    CTempDir dirProgram;
    const fs::path pathExe = dirProgram.Path() / "quelt";
    fs::copy_file(QUELT_EXE, pathExe);
    dirProgram.WriteFile("KORVI_Ver1.20.bin", "package");
    SProgramStart start;
    start.pathCwd = dirProgram.Path();
    start.bDisplay = false;
    start.listEnv = {"WAYLAND_DISPLAY="};
    CProgram run(pathExe, start);
    ASSERT_GT(run.Pid(), 0);
    const int nStatus = run.WaitStatus(20s);
    ASSERT_NE(nStatus, -1) << "still running without a display";
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 3) << "wait status " << nStatus << "; " << run.Err();
    EXPECT_NE(run.Err().find("quelt: no window can be shown"), std::string::npos) << run.Err();
}

// A window of another program, named "quelt-cover", over the middle of
// the screen; its process id.
pid_t StartCover()
{
    std::string strArgs[] = {"xmessage", "-name", "quelt-cover", "-geometry", "1200x900+100+100", "cover"};
    char* arrArgv[] = {strArgs[0].data(),
                       strArgs[1].data(),
                       strArgs[2].data(),
                       strArgs[3].data(),
                       strArgs[4].data(),
                       strArgs[5].data(),
                       nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xmessage", nullptr, nullptr, arrArgv, environ) != 0)
        return -1;
    return pid;
}

// Started twice in one session (a double double-click): the second copy
// opens no window, brings the first one's window to the front (above
// another program's window) and ends; the first runs on. The rule needs
// no runtime folder: none at all (as under sudo or su), a relative one or
// the usual one make no difference. Copies in other sessions (as every
// other test here) do not see each other.
struct SRuntimeCase {
    const char* pszName;
    std::optional<std::string> optRuntime;  // nothing: a runtime folder of the session's own
};
void PrintTo(const SRuntimeCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class TwoCopies : public testing::TestWithParam<SRuntimeCase> {};

// Standard error without Qt's own notes on the runtime folder it was given.
std::string WithoutQtRuntimeNotes(const std::string& strErr)
{
    std::string strKept;
    std::size_t pos = 0;
    while (pos < strErr.size()) {
        const std::size_t end = std::min(strErr.find('\n', pos), strErr.size());
        const std::string strLine = strErr.substr(pos, end - pos + 1);
        if (strLine.rfind("QStandardPaths: ", 0) != 0)
            strKept += strLine;
        pos = end + 1;
    }
    return strKept;
}

TEST_P(TwoCopies, TheSecondBringsTheFirstForwardAndEnds)
{
    CTempDir dirProgram;
    CTempDir dirRuntime;
    const fs::path pathExe = dirProgram.Path() / "quelt";
    fs::copy_file(QUELT_EXE, pathExe);
    dirProgram.WriteFile("KORVI_Ver1.20.bin", "package");

    SProgramStart start;
    start.pathCwd = dirProgram.Path();
    start.pathRuntime = dirRuntime.Path();
    start.optRuntimeValue = GetParam().optRuntime;
    CProgram first(pathExe, start);
    ASSERT_GT(first.Pid(), 0);
    std::vector<SWindow> list;
    ASSERT_TRUE(WaitWindows(
        first, [](const std::vector<SWindow>& l) { return l.size() == 1; }, 30s, list))
        << "no title; stderr: " << first.Err();
    const std::string strTitle = list[0].strId;
    ClickIn(strTitle, 100, 100);
    ASSERT_TRUE(WaitWindows(
        first, [&](const std::vector<SWindow>& l) { return l.size() == 1 && l[0].strId != strTitle; }, 20s, list))
        << "no connect screen; stderr: " << first.Err();
    const std::string strMain = list[0].strId;
    // Another program's window over it.
    const pid_t pidCover = StartCover();
    ASSERT_GT(pidCover, 0);
    const auto fnMainOnTop = [&] {
        // The shown top-level windows, the topmost first.
        const std::string strTree = CaptureOutput("xwininfo -root -children 2>/dev/null");
        char szMain[32];
        std::snprintf(szMain, sizeof szMain, "0x%lx ", std::stoul(strMain));
        const std::size_t posMain = strTree.find(szMain);
        const std::size_t posCover = strTree.find("\"quelt-cover\"");
        return posMain != std::string::npos && posCover != std::string::npos ? posMain < posCover : true;
    };
    bool bCovered = false;
    for (int i = 0; i < 250 && !(bCovered = !fnMainOnTop()); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(bCovered) << "the covering window did not come up";

    // The same session.
    start.pidSession = first.Pid();
    CProgram second(pathExe, start);
    ASSERT_GT(second.Pid(), 0);
    EXPECT_EQ(second.WaitExit(20s), 0) << "the second copy runs on; stderr: " << second.Err();
    EXPECT_EQ(WithoutQtRuntimeNotes(second.Err()), "");
    bool bOnTop = false;
    for (int i = 0; i < 250 && !(bOnTop = fnMainOnTop()); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(bOnTop) << "the first copy's window did not come forward";
    ::kill(pidCover, SIGTERM);
    ::waitpid(pidCover, nullptr, 0);
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(ShownWindows(first.Pid()).size(), 1u);
    EXPECT_EQ(WithoutQtRuntimeNotes(first.Err()), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoCopies,
                         testing::Values(SRuntimeCase{"RuntimeFolder", std::nullopt},
                                         SRuntimeCase{"NoRuntimeFolder", std::string()},
                                         SRuntimeCase{"RelativeRuntimeFolder", std::string("run/user/0")}),
                         [](const testing::TestParamInfo<SRuntimeCase>& param) {
                             return std::string(param.param.pszName);
                         });

}  // namespace
