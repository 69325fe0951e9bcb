/*
 * Starts a program in a network namespace with a prepared environment, and follows it through two
 * output pipes, its wait status and the windows that xdotool finds for its pid. The window helpers
 * poll until a caller's condition holds, the time runs out or the program ends. On the device
 * side, CTestbed supplies the mocked node and the environment that lets the program see it, so its
 * devices are added before the program starts; CMachineEnd then plays the machine on the node's
 * descriptor from a thread of its own.
 */
#include "tests/support/linux/ProgramDriver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <umockdev.h>

extern char** environ;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string CaptureOutput(const std::string& strCommand)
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

std::vector<SWindow> ShownWindows(pid_t pid)
{
    std::vector<SWindow> list;
    const std::string strIds =
        CaptureOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
    std::size_t pos = 0;
    while (pos < strIds.size()) {
        const std::size_t end = strIds.find('\n', pos);
        // For a last line without a newline, end is npos and the count is larger than what is
        // left, so substr takes the rest.
        const std::string strId = strIds.substr(pos, end - pos);
        pos = end == std::string::npos ? strIds.size() : end + 1;
        if (strId.empty())
            continue;
        SWindow w{strId};
        const std::string strGeometry = CaptureOutput("xdotool getwindowgeometry --shell " + strId + " 2>/dev/null");
        // The 6 skips the text WIDTH= and atoi stops at the line's end, so WIDTH=640 gives 640. A
        // size that is not reported stays 0.
        if (const auto p = strGeometry.find("WIDTH="); p != std::string::npos)
            w.cx = std::atoi(strGeometry.c_str() + p + 6);
        if (const auto p = strGeometry.find("HEIGHT="); p != std::string::npos)
            w.cy = std::atoi(strGeometry.c_str() + p + 7);
        list.push_back(w);
    }
    return list;
}

void PressKey(const std::string& strId, const char* pszKey)
{
    // The sync option waits for the focus to arrive before the key is sent.
    CaptureOutput("xdotool windowfocus --sync " + strId + " key " + pszKey);
}

void ClickIn(const std::string& strId, int x, int y)
{
    CaptureOutput("xdotool mousemove --window " + strId + " " + std::to_string(x) + " " + std::to_string(y) +
                  " click 1");
}

// When a pipe or the spawn fails, m_pid stays -1: Running() is then false and both waits return -1
// at once.
CProgram::CProgram(const fs::path& pathExe, const SProgramStart& start)
{
    const fs::path pathRuntime = start.pathRuntime.empty() ? m_dirRuntime.Path() : start.pathRuntime;
    // Qt wants the runtime folder private, or says so on standard error.
    fs::permissions(pathRuntime, fs::perms::owner_all);
    int fdsErr[2];
    int fdsOut[2];
    // Close-on-exec keeps the pipe ends out of started programs; the copies made by the dup2
    // actions below lack the flag and are the ones the child keeps.
    if (::pipe2(fdsErr, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    if (::pipe2(fdsOut, O_CLOEXEC) != 0) {
        ::close(fdsErr[0]);
        ::close(fdsErr[1]);
        ADD_FAILURE() << "no pipe";
        return;
    }
    m_fdErr = fdsErr[0];
    m_fdOut = fdsOut[0];

    std::vector<std::string> listEnv;
    for (char** p = environ; *p != nullptr; ++p) {
        const std::string_view str(*p);
        // Inherited values of names set below are dropped, because with a name given twice it is
        // open which value counts. LD_PRELOAD comes back only through start.listEnv.
        if (str.starts_with("QT_QPA_PLATFORM=") || str.starts_with("XDG_RUNTIME_DIR=") ||
            str.starts_with("LD_PRELOAD=") || str.starts_with("ASAN_OPTIONS=") ||
            (!start.bDisplay && str.starts_with("DISPLAY=")))
            continue;
        listEnv.emplace_back(str);
    }
    listEnv.push_back("QT_QPA_PLATFORM=xcb");
    // A runtime folder of the test's own (Qt keeps its files there).
    if (!start.optRuntimeValue)
        listEnv.push_back("XDG_RUNTIME_DIR=" + pathRuntime.string());
    else if (!start.optRuntimeValue->empty())
        listEnv.push_back("XDG_RUNTIME_DIR=" + *start.optRuntimeValue);
    // umockdev's preload library, when given, comes before the sanitizer
    // runtime.
    listEnv.push_back("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0");
    listEnv.push_back("LANG=en_US.UTF-8");
    listEnv.insert(listEnv.end(), start.listEnv.begin(), start.listEnv.end());
    // These pointers lead into the strings of listEnv, so that list must not change from here
    // until the spawn. The same holds for listArgv and arrArgv.
    std::vector<char*> arrEnv;
    for (std::string& str : listEnv)
        arrEnv.push_back(str.data());
    arrEnv.push_back(nullptr);

    // The session: a network namespace of its own, or the given program's
    // (util-linux; both exec the program, so the pid stays its own).
    const bool bRoot = ::geteuid() == 0;
    std::vector<std::string> listArgv;
    if (start.pidSession > 0) {
        listArgv = {"nsenter", "--target", std::to_string(start.pidSession), "--net"};
        // Without root, the network namespace belongs to a user namespace made along with it, so
        // that one has to be joined too.
        if (!bRoot)
            listArgv.insert(listArgv.end(), {"--user", "--preserve-credentials"});
    } else {
        listArgv = {"unshare", "--net"};
        if (!bRoot)
            listArgv.push_back("--map-root-user");
    }
    // Ends the tool's own options, so that a program argument starting with a dash is not taken
    // for one of them.
    listArgv.push_back("--");
    listArgv.push_back(pathExe.string());
    listArgv.insert(listArgv.end(), start.listArgs.begin(), start.listArgs.end());
    std::vector<char*> arrArgv;
    for (std::string& str : listArgv)
        arrArgv.push_back(str.data());
    arrArgv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fdsErr[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fdsOut[1], STDOUT_FILENO);
    if (!start.pathCwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, start.pathCwd.c_str());
    // The search through PATH is for unshare or nsenter. A pathExe that cannot be run therefore
    // shows up as the tool's exit status, not as a failed spawn.
    if (posix_spawnp(&m_pid, arrArgv.front(), &actions, nullptr, arrArgv.data(), arrEnv.data()) != 0)
        m_pid = -1;
    // The parent also gives up its write ends, since a pipe reports its end only when no writer is
    // left.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fdsErr[1]);
    ::close(fdsOut[1]);
}

CProgram::~CProgram()
{
    // A program already reaped is left alone: its pid may belong to another process by now.
    if (m_pid > 0 && !m_bEnded) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_fdErr >= 0)
        ::close(m_fdErr);
    if (m_fdOut >= 0)
        ::close(m_fdOut);
}

bool CProgram::Running()
{
    int nStatus = 0;
    // WNOHANG gives 0 while the program runs. The status can be fetched only once, so m_bEnded
    // stops further calls.
    if (m_pid > 0 && !m_bEnded && ::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
        // Reaped here: its status is kept for WaitStatus.
        m_bEnded = true;
        m_nStatus = nStatus;
    }
    return m_pid > 0 && !m_bEnded;
}

int CProgram::WaitStatus(std::chrono::milliseconds msTimeout)
{
    const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= tEnd)
            return -1;
        // Emptied while waiting, so that a program with much output does not block on a full pipe
        // and look hung.
        ReadPipes();
        std::this_thread::sleep_for(20ms);
    }
    // Picks up what was written between the last round and the end.
    ReadPipes();
    return m_nStatus;
}

int CProgram::WaitExit(std::chrono::milliseconds msTimeout)
{
    const int nStatus = WaitStatus(msTimeout);
    // The time-out value is tested first because it is not a wait status. Exit code 3 comes as
    // status 0x300 and gives 3; death by signal 9 gives -1.
    return nStatus != -1 && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

const std::string& CProgram::Err()
{
    ReadPipes();
    return m_strErr;
}

const std::string& CProgram::Out()
{
    ReadPipes();
    return m_strOut;
}

void CProgram::ReadPipes()
{
    // Takes what is ready without blocking: a poll time of 0 leaves the loop when nothing waits,
    // and a read of 0 leaves it at the end of the pipe. A pipe that was never opened has
    // descriptor -1 and is skipped.
    for (auto [fd, pstrTo] : {std::pair{m_fdErr, &m_strErr}, std::pair{m_fdOut, &m_strOut}}) {
        for (;;) {
            pollfd pfd{fd, POLLIN, 0};
            if (fd < 0 || ::poll(&pfd, 1, 0) <= 0)
                break;
            char buf[1024];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            pstrTo->append(buf, static_cast<std::size_t>(n));
        }
    }
}

bool WaitWindows(CProgram& program, const FWindowsDone& fnDone, std::chrono::milliseconds msTimeout,
                 std::vector<SWindow>& listWindows)
{
    const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
    while (std::chrono::steady_clock::now() < tEnd && program.Running()) {
        // Refilled each round, so after a false result the caller still has the windows last seen.
        listWindows = ShownWindows(program.Pid());
        if (fnDone(listWindows))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

bool PressEnterUntil(CProgram& program, const std::string& strId, const FWindowsDone& fnDone,
                     std::chrono::milliseconds msTimeout, std::vector<SWindow>& listWindows)
{
    const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
    while (std::chrono::steady_clock::now() < tEnd && program.Running()) {
        PressKey(strId, "Return");
        // Each press gets up to two seconds to take effect before the next one, so the last round
        // can end somewhat after msTimeout.
        if (WaitWindows(program, fnDone, 2s, listWindows))
            return true;
    }
    return false;
}

CTestbed::CTestbed() : m_pTestbed(umockdev_testbed_new())
{
    EXPECT_NE(m_pTestbed, nullptr);
}

CTestbed::~CTestbed()
{
    if (m_pTestbed != nullptr)
        g_object_unref(m_pTestbed);
}

int CTestbed::AddMachine(const fs::path& pathDescription, const char* pszNode)
{
    GError* pError = nullptr;
    if (m_pTestbed == nullptr || !umockdev_testbed_add_from_file(m_pTestbed, pathDescription.c_str(), &pError)) {
        ADD_FAILURE() << pathDescription << ": " << (pError != nullptr ? pError->message : "no testbed");
        if (pError != nullptr)
            g_error_free(pError);
        return -1;
    }
    // The descriptor stays the testbed's, so it is used but not closed here.
    const int fd = umockdev_testbed_get_dev_fd(m_pTestbed, pszNode);
    termios tio{};
    if (fd < 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || ::tcgetattr(fd, &tio) != 0) {
        ADD_FAILURE() << pszNode << " is not there";
        return -1;
    }
    ::cfmakeraw(&tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ADD_FAILURE() << pszNode << " cannot be made raw";
        return -1;
    }
    return fd;
}

void CTestbed::RemoveDevice(const char* pszSysPath)
{
    umockdev_testbed_remove_device(m_pTestbed, pszSysPath);
}

std::vector<std::string> CTestbed::Environment() const
{
    gchar* pszRoot = umockdev_testbed_get_root_dir(m_pTestbed);
    std::vector<std::string> listEnv{"LD_PRELOAD=libumockdev-preload.so.0", std::string("UMOCKDEV_DIR=") + pszRoot};
    g_free(pszRoot);
    return listEnv;
}

CMachineEnd::CMachineEnd(int fd, std::string strReply, std::size_t cbStreamLimit)
    : m_fd(fd), m_strReply(std::move(strReply)), m_cbLimit(cbStreamLimit)
{
    // Started in the body, when the members that Run() uses are all built.
    m_thread = std::thread([this] { Run(); });
}

CMachineEnd::~CMachineEnd()
{
    // Run() looks at the flag between waits of at most 50 ms, so the join is short.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CMachineEnd::Unplug()
{
    m_bStop = true;
    // The thread must be gone before its descriptor is replaced. The join also leaves nothing for
    // the destructor to join, and Unplug() is to be called only once.
    m_thread.join();
    const int fdNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fdNull, 0);
    // Closes the old end and fills its number in one step, so no other open can take that number
    // in between.
    ASSERT_EQ(::dup3(fdNull, m_fd, O_CLOEXEC), m_fd);
    ::close(fdNull);
}

std::string CMachineEnd::Received()
{
    std::lock_guard lock(m_mutex);
    return m_strReceived;
}

void CMachineEnd::Run()
{
    bool bAnswered = false;
    while (!m_bStop) {
        std::size_t cbWanted = 4096;
        if (bAnswered) {
            std::lock_guard lock(m_mutex);
            // The two query bytes do not count towards the limit. With a limit of 1000 and 902
            // bytes received, the stream has 900 and the next read asks for 100.
            const std::size_t cbStream = m_strReceived.size() - 2;
            // The inner min keeps the unsigned subtraction from wrapping when the read that
            // brought the query also brought more than the limit.
            cbWanted = std::min(cbWanted, m_cbLimit - std::min(m_cbLimit, cbStream));
        }
        if (cbWanted == 0) {
            // Stalled: connected, reading nothing.
            std::this_thread::sleep_for(50ms);
            continue;
        }
        pollfd pfd{m_fd, POLLIN, 0};
        // The short wait lets the loop notice m_bStop even when nothing arrives.
        if (::poll(&pfd, 1, 50) <= 0 || (pfd.revents & POLLIN) == 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, cbWanted);
        if (n <= 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_strReceived.append(buf, static_cast<std::size_t>(n));
        // Tested on all the bytes so far, since the query may come in two reads. The reply goes
        // out once.
        if (!bAnswered && m_strReceived.size() >= 2 && m_strReceived.compare(0, 2, "FG") == 0) {
            bAnswered = true;
            if (::write(m_fd, m_strReply.data(), m_strReply.size()) < 0)
                ADD_FAILURE() << "the reply could not be written";
        }
    }
}
