// "quelt [PACKAGE]" for real: the built program, copied alone into a
// folder, started with each command line under an X display; its windows
// are watched and pressed with xdotool, its exit status and standard error
// read. Nothing in it is replaced.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <umockdev.h>

#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The output of a helper command (xdotool), or "" when it fails.
std::string Capture(const std::string& strCommand)
{
    std::string strOut;
    FILE* pPipe = ::popen(strCommand.c_str(), "r");
    if (pPipe == nullptr)
        return strOut;
    char buf[512];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pPipe))
        strOut.append(buf, n);
    ::pclose(pPipe);
    return strOut;
}

struct SWindow {
    std::string strId;
    int cx = 0;
    int cy = 0;
};

std::vector<SWindow> ShownWindows(pid_t pid)
{
    std::vector<SWindow> list;
    const std::string strIds = Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
    std::size_t pos = 0;
    while (pos < strIds.size()) {
        const std::size_t end = strIds.find('\n', pos);
        const std::string strId = strIds.substr(pos, end - pos);
        pos = end == std::string::npos ? strIds.size() : end + 1;
        if (strId.empty())
            continue;
        SWindow w{strId};
        const std::string strGeometry = Capture("xdotool getwindowgeometry --shell " + strId + " 2>/dev/null");
        if (const auto p = strGeometry.find("WIDTH="); p != std::string::npos)
            w.cx = std::atoi(strGeometry.c_str() + p + 6);
        if (const auto p = strGeometry.find("HEIGHT="); p != std::string::npos)
            w.cy = std::atoi(strGeometry.c_str() + p + 7);
        list.push_back(w);
    }
    return list;
}

// A started quelt: its pid and the read ends of its standard error and
// standard output.
class CRun {
public:
    // pathRuntime: the user's runtime folder, shared by the copies of one
    // session; a folder of the run's own when empty.
    CRun(const fs::path& pathExe, const std::vector<std::string>& listArgs, const fs::path& pathCwd, bool bDisplay,
         const std::vector<std::string>& listExtraEnv = {}, fs::path pathRuntime = {})
    {
        if (pathRuntime.empty())
            pathRuntime = m_dirRuntime.Path();
        // Qt wants the runtime folder private, or says so on standard error.
        fs::permissions(pathRuntime, fs::perms::owner_all);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_fdErr = fds[0];
        int fdsOut[2];
        if (::pipe2(fdsOut, O_CLOEXEC) != 0)
            return;
        m_fdOut = fdsOut[0];
        std::vector<std::string> listEnv;
        for (char** p = environ; *p != nullptr; ++p) {
            const std::string_view str(*p);
            if (str.rfind("QT_QPA_PLATFORM=", 0) == 0 || str.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
                str.rfind("LD_PRELOAD=", 0) == 0 ||
                (!bDisplay && str.rfind("DISPLAY=", 0) == 0) || str.rfind("ASAN_OPTIONS=", 0) == 0)
                continue;
            listEnv.emplace_back(str);
        }
        // Without a display the X11 plug-in fails loudly, so a usage run
        // that opened a window could not pass.
        listEnv.push_back("QT_QPA_PLATFORM=xcb");
        listEnv.push_back("XDG_RUNTIME_DIR=" + pathRuntime.string());
        // umockdev's preload library, when given, comes before the
        // sanitizer runtime.
        listEnv.push_back("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0");
        listEnv.push_back("LANG=en_US.UTF-8");
        listEnv.insert(listEnv.end(), listExtraEnv.begin(), listExtraEnv.end());
        std::vector<char*> arrEnv;
        for (std::string& str : listEnv)
            arrEnv.push_back(str.data());
        arrEnv.push_back(nullptr);
        std::vector<std::string> listArgv{pathExe.string()};
        listArgv.insert(listArgv.end(), listArgs.begin(), listArgs.end());
        std::vector<char*> arrArgv;
        for (std::string& str : listArgv)
            arrArgv.push_back(str.data());
        arrArgv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fdsOut[1], STDOUT_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, pathCwd.c_str());
        if (posix_spawn(&m_pid, pathExe.c_str(), &actions, nullptr, arrArgv.data(), arrEnv.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ::close(fdsOut[1]);
    }
    ~CRun()
    {
        if (m_pid > 0 && !m_bEnded) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fdErr >= 0)
            ::close(m_fdErr);
        if (m_fdOut >= 0)
            ::close(m_fdOut);
    }
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;

    pid_t Pid() const { return m_pid; }

    // Waits until the program ended by itself; its exit status, or -1 for
    // a time-out or a signal.
    int WaitExit(std::chrono::milliseconds msTimeout)
    {
        const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
        while (std::chrono::steady_clock::now() < tEnd) {
            ReadErr();
            if (!Running()) {
                ReadErr();
                return m_nExit;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    bool Running()
    {
        int nStatus = 0;
        if (!m_bEnded && ::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
            // Reaped here: its status is kept for WaitExit.
            m_bEnded = true;
            m_nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
        }
        return !m_bEnded;
    }
    const std::string& Err()
    {
        ReadErr();
        return m_strErr;
    }
    const std::string& Out()
    {
        ReadErr();
        return m_strOut;
    }

private:
    void ReadErr()
    {
        ReadPipe(m_fdErr, m_strErr);
        ReadPipe(m_fdOut, m_strOut);
    }
    static void ReadPipe(int fd, std::string& strTo)
    {
        for (;;) {
            pollfd pfd{fd, POLLIN, 0};
            if (fd < 0 || ::poll(&pfd, 1, 0) <= 0)
                return;
            char buf[1024];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return;
            strTo.append(buf, static_cast<std::size_t>(n));
        }
    }

    CTempDir m_dirRuntime;
    pid_t m_pid = -1;
    int m_fdErr = -1;
    int m_fdOut = -1;
    bool m_bEnded = false;
    int m_nExit = -1;
    std::string m_strErr;
    std::string m_strOut;
};

// Waits until fnDone holds for the program's shown windows.
bool WaitWindows(CRun& run, const std::function<bool(const std::vector<SWindow>&)>& fnDone,
                 std::chrono::milliseconds msTimeout, std::vector<SWindow>& listWindows)
{
    const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
    while (std::chrono::steady_clock::now() < tEnd && run.Running()) {
        listWindows = ShownWindows(run.Pid());
        if (fnDone(listWindows))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Presses Enter in a window until fnDone holds for the program's shown
// windows. The program drops a press given before the screen it lands on
// was shown (the screen that follows a blocking step, or one that changes
// without a window appearing, cannot be watched from here), so a press
// that found the old screen is given again, as a user would.
bool PressEnterUntil(CRun& run, const std::string& strId,
                     const std::function<bool(const std::vector<SWindow>&)>& fnDone,
                     std::chrono::milliseconds msTimeout, std::vector<SWindow>& listWindows)
{
    const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
    while (std::chrono::steady_clock::now() < tEnd && run.Running()) {
        Capture("xdotool windowfocus --sync " + strId + " key Return");
        if (WaitWindows(run, fnDone, 2s, listWindows))
            return true;
    }
    return false;
}

enum class EOutcome {
    Connect,          // the title, then the connect screen
    EndsAfterTitle,   // the title, then the program ends: no package
    Chooser,          // the title, then the file chooser
    Usage,            // the usage line on standard error, no window
    Help,             // the usage line on standard output, no window
    Version,          // the version on standard output, no window
};

struct RUN_CASE {
    const char* pszName;
    std::vector<std::string> listArgs;  // "@" stands for the package folder
    bool bCwdPackages;                  // started in the package folder (else the program's)
    bool bPackageBeside;                // KORVI_Ver1.20.bin beside the program
    EOutcome eOutcome;
};
void PrintTo(const RUN_CASE& c, std::ostream* os) { *os << c.pszName; }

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
        for (const char* pszName : {"KORVI_Ver1.20.bin", "KORVI_Ver1.30.bin", "KORVI_Ver1.40.BIN", "notes.bin", "KORVI_Ver1.20.txt"})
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
    const bool bNoWindow = c.eOutcome == EOutcome::Usage || c.eOutcome == EOutcome::Help || c.eOutcome == EOutcome::Version;
    CRun run(m_pathExe, listArgs, c.bCwdPackages ? m_dirPackages.Path() : m_dirProgram.Path(), !bNoWindow);
    ASSERT_GT(run.Pid(), 0);

    const std::string strUsage = "usage: quelt [PACKAGE | --help | --version]\n";
    if (bNoWindow) {
        struct { int nStatus; std::string strOut, strErr; } expected;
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

    // The title over the main window: two windows of one size.
    std::vector<SWindow> list;
    ASSERT_TRUE(WaitWindows(run, [](const std::vector<SWindow>& l) {
        return l.size() == 2 && l[0].cx == l[1].cx && l[0].cy == l[1].cy && l[0].cx > 0;
    }, 30s, list)) << "no title; stderr: " << run.Err();
    const SWindow main = list[0];
    // A click ends the title at once.
    Capture("xdotool mousemove --window " + main.strId + " 100 100 click 1");

    switch (c.eOutcome) {
    case EOutcome::Connect:
        // The main window alone, and the program waits for OK.
        ASSERT_TRUE(WaitWindows(run, [](const std::vector<SWindow>& l) { return l.size() == 1; }, 20s, list))
            << "no connect screen; stderr: " << run.Err();
        EXPECT_TRUE(run.Running());
        break;
    case EOutcome::EndsAfterTitle:
        // Ended before any update.
        EXPECT_EQ(run.WaitExit(20s), 3);
        break;
    case EOutcome::Chooser: {
        // A window of another size beside the main window: the chooser.
        ASSERT_TRUE(WaitWindows(run, [&](const std::vector<SWindow>& l) {
            return l.size() == 2 && (l[0].cx != l[1].cx || l[0].cy != l[1].cy);
        }, 20s, list)) << "no chooser; stderr: " << run.Err();
        const SWindow& chooser = (list[0].cx == main.cx && list[0].cy == main.cy) ? list[1] : list[0];
        Capture("xdotool windowfocus --sync " + chooser.strId + " key Escape");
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
                         [](const testing::TestParamInfo<RUN_CASE>& param) { return std::string(param.param.pszName); });

// The machine's side of the mocked /dev/usb/lp0: answers the version
// query, then takes the stream.
class CMachineEnd {
public:
    CMachineEnd(int fd, std::string strReply) : m_fd(fd), m_strReply(std::move(strReply))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~CMachineEnd()
    {
        m_bStop = true;
        m_thread.join();
    }
    CMachineEnd(const CMachineEnd&) = delete;
    CMachineEnd& operator=(const CMachineEnd&) = delete;
    std::string Received()
    {
        std::lock_guard lock(m_mutex);
        return m_strReceived;
    }

private:
    void Run()
    {
        bool bAnswered = false;
        while (!m_bStop) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0 || (pfd.revents & POLLIN) == 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                continue;
            std::lock_guard lock(m_mutex);
            m_strReceived.append(buf, static_cast<std::size_t>(n));
            if (!bAnswered && m_strReceived.compare(0, 2, "FG") == 0) {
                bAnswered = true;
                if (::write(m_fd, m_strReply.data(), m_strReply.size()) < 0)
                    ADD_FAILURE() << "the reply could not be written";
            }
        }
    }

    int m_fd;
    std::string m_strReply;
    std::atomic<bool> m_bStop{false};
    std::mutex m_mutex;
    std::string m_strReceived;
    std::thread m_thread;
};

// A whole update with the package named on the command line, in a folder
// of its own, against a machine mocked with umockdev (libudev sees lp0 at
// 2f19:0a63; /dev/usb/lp0 leads to CMachineEnd). Enter presses the default
// button of each screen and pop-up.
TEST(CommandLineUpdate, PackageByArgumentReachesTheMachine)
{
    UMockdevTestbed* pTestbed = umockdev_testbed_new();
    ASSERT_NE(pTestbed, nullptr);
    GError* pError = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_file(pTestbed, QUELT_UMOCKDEV_MACHINE, &pError))
        << (pError ? pError->message : "");
    const int fdMachine = umockdev_testbed_get_dev_fd(pTestbed, "/dev/usb/lp0");
    ASSERT_GE(fdMachine, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fdMachine, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(fdMachine, TCSANOW, &tio), 0);
    gchar* pszRoot = umockdev_testbed_get_root_dir(pTestbed);
    const std::vector<std::string> listEnv{"LD_PRELOAD=libumockdev-preload.so.0", std::string("UMOCKDEV_DIR=") + pszRoot};
    g_free(pszRoot);

    CTempDir dirProgram;
    CTempDir dirPackage;
    const fs::path pathExe = dirProgram.Path() / "quelt";
    fs::copy_file(QUELT_EXE, pathExe);
    std::string strPackage;
    for (int i = 0; i < 40000; ++i)
        strPackage.push_back(static_cast<char>((i * 37 + i / 199) & 0xFF));
    const fs::path pathPackage = dirPackage.WriteFile("KORVI_Ver1.20.bin", strPackage);
    {
        CMachineEnd machine(fdMachine, "KORVI V1.10 S");
        CRun run(pathExe, {pathPackage.string()}, dirProgram.Path(), true, listEnv);
        ASSERT_GT(run.Pid(), 0);
        std::vector<SWindow> list;
        const auto fnCount = [](std::size_t n) {
            return [n](const std::vector<SWindow>& l) { return l.size() == n; };
        };
        ASSERT_TRUE(WaitWindows(run, fnCount(2), 30s, list)) << "title; stderr: " << run.Err();
        Capture("xdotool mousemove --window " + list[0].strId + " 100 100 click 1");
        ASSERT_TRUE(WaitWindows(run, fnCount(1), 20s, list)) << "connect";
        const std::string strMain = list[0].strId;
        // OK: the version check, then the confirm screen; OK there: the
        // switch-off pop-up.
        ASSERT_TRUE(PressEnterUntil(run, strMain, fnCount(2), 20s, list)) << "switch-off pop-up; stderr: " << run.Err();
        std::string strPopup;
        for (const SWindow& w : list)
            if (w.strId != strMain)
                strPopup = w.strId;
        ASSERT_TRUE(PressEnterUntil(run, strPopup, fnCount(1), 20s, list)) << "send screen";
        // OK: the transfer under the progress pop-up.
        ASSERT_TRUE(PressEnterUntil(run, strMain, fnCount(2), 20s, list)) << "progress pop-up";
        ASSERT_TRUE(WaitWindows(run, fnCount(1), 60s, list)) << "wait-for-LED screen";
        // OK: the success screen; CLOSE there: the program ends.
        PressEnterUntil(run, strMain, [](const std::vector<SWindow>&) { return false; }, 20s, list);
        EXPECT_EQ(run.WaitExit(20s), 0) << run.Err();
        EXPECT_EQ(machine.Received(), "FG" + strPackage);
    }
    g_object_unref(pTestbed);
}

// A window of another program, named "quelt-cover", over the middle of
// the screen; its process id.
pid_t StartCover()
{
    std::string strArgs[] = {"xmessage", "-name", "quelt-cover", "-geometry", "1200x900+100+100", "cover"};
    char* arrArgv[] = {strArgs[0].data(), strArgs[1].data(), strArgs[2].data(), strArgs[3].data(),
                       strArgs[4].data(), strArgs[5].data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xmessage", nullptr, nullptr, arrArgv, environ) != 0)
        return -1;
    return pid;
}

// Started twice in one session (a double double-click): the second copy
// opens no window, brings the first one's window to the front (above
// another program's window) and ends;
// the first runs on. Copies in other sessions (other runtime folders, as
// every other test here) do not see each other.
TEST(TwoCopies, TheSecondBringsTheFirstForwardAndEnds)
{
    CTempDir dirProgram;
    CTempDir dirRuntime;
    const fs::path pathExe = dirProgram.Path() / "quelt";
    fs::copy_file(QUELT_EXE, pathExe);
    dirProgram.WriteFile("KORVI_Ver1.20.bin", "package");

    CRun first(pathExe, {}, dirProgram.Path(), true, {}, dirRuntime.Path());
    ASSERT_GT(first.Pid(), 0);
    std::vector<SWindow> list;
    ASSERT_TRUE(WaitWindows(first, [](const std::vector<SWindow>& l) { return l.size() == 2; }, 30s, list))
        << "no title; stderr: " << first.Err();
    Capture("xdotool mousemove --window " + list[0].strId + " 100 100 click 1");
    ASSERT_TRUE(WaitWindows(first, [](const std::vector<SWindow>& l) { return l.size() == 1; }, 20s, list))
        << "no connect screen; stderr: " << first.Err();
    const std::string strMain = list[0].strId;
    // Another program's window over it.
    const pid_t pidCover = StartCover();
    ASSERT_GT(pidCover, 0);
    const auto fnMainOnTop = [&] {
        // The shown top-level windows, the topmost first.
        const std::string strTree = Capture("xwininfo -root -children 2>/dev/null");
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

    CRun second(pathExe, {}, dirProgram.Path(), true, {}, dirRuntime.Path());
    ASSERT_GT(second.Pid(), 0);
    EXPECT_EQ(second.WaitExit(20s), 0) << "the second copy runs on";
    EXPECT_EQ(second.Err(), "");
    bool bOnTop = false;
    for (int i = 0; i < 250 && !(bOnTop = fnMainOnTop()); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(bOnTop) << "the first copy's window did not come forward";
    ::kill(pidCover, SIGTERM);
    ::waitpid(pidCover, nullptr, 0);
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(ShownWindows(first.Pid()).size(), 1u);
    EXPECT_EQ(first.Err(), "");
}

}  // namespace
