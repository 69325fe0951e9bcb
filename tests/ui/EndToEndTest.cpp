// The real quelt program from the title to the success screen: a cutting
// machine mocked with umockdev (libudev sees usbmisc lp0 at 2f19:0a63, and
// /dev/usb/lp0 is the other end of this test), an X display, and key and
// mouse presses from xdotool. Pictures of every screen go to
// pictures-e2e/ beside this program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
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

// The machine's side of /dev/usb/lp0: answers the version query, then
// takes the stream, or only its first cbStreamLimit bytes: after those it
// stays connected and reads nothing more.
class CMachineEnd {
public:
    CMachineEnd(int fd, std::string strReply, std::size_t cbStreamLimit = SIZE_MAX)
        : m_fd(fd), m_strReply(std::move(strReply)), m_cbLimit(cbStreamLimit)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~CMachineEnd()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The cable comes out: the machine's end of the node closes (its
    // number stays taken, now by /dev/null, for the testbed to close).
    void Unplug()
    {
        m_bStop = true;
        m_thread.join();
        const int fdNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fdNull, 0);
        ASSERT_EQ(dup3(fdNull, m_fd, O_CLOEXEC), m_fd);
        close(fdNull);
    }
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
            std::size_t cbWanted = 4096;
            if (bAnswered) {
                std::lock_guard lock(m_mutex);
                const std::size_t cbStream = m_strReceived.size() - 2;
                cbWanted = std::min(cbWanted, m_cbLimit - std::min(m_cbLimit, cbStream));
            }
            if (cbWanted == 0) {
                // Stalled: connected, reading nothing.
                std::this_thread::sleep_for(50ms);
                continue;
            }
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0 || (pfd.revents & POLLIN) == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(m_fd, buf, cbWanted);
            if (n <= 0)
                continue;
            std::lock_guard lock(m_mutex);
            m_strReceived.append(buf, static_cast<std::size_t>(n));
            if (!bAnswered && m_strReceived.size() >= 2 && m_strReceived.compare(0, 2, "FG") == 0) {
                bAnswered = true;
                if (write(m_fd, m_strReply.data(), m_strReply.size()) < 0)
                    ADD_FAILURE() << "the reply could not be written";
            }
        }
    }

    int m_fd;
    std::string m_strReply;
    std::size_t m_cbLimit;
    std::atomic<bool> m_bStop{false};
    std::mutex m_mutex;
    std::string m_strReceived;
    std::thread m_thread;
};

std::string RunTool(const QStringList& args)
{
    QProcess process;
    process.start(args.front(), args.mid(1));
    process.waitForFinished(10000);
    return process.readAllStandardOutput().toStdString();
}

struct SWindow {
    QString strId;
    int cx = 0;
    int cy = 0;
};

// The shown windows of a process, as the X server knows them.
std::vector<SWindow> Windows(pid_t pid)
{
    std::vector<SWindow> list;
    const QString strIds = QString::fromStdString(
        RunTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid)}));
    for (const QString& strId : strIds.split('\n', Qt::SkipEmptyParts)) {
        SWindow w{strId.trimmed()};
        for (const QString& strLine :
             QString::fromStdString(RunTool({"xdotool", "getwindowgeometry", "--shell", w.strId})).split('\n')) {
            if (strLine.startsWith("WIDTH="))
                w.cx = strLine.mid(6).toInt();
            if (strLine.startsWith("HEIGHT="))
                w.cy = strLine.mid(7).toInt();
        }
        list.push_back(w);
    }
    return list;
}

int Count(const std::vector<SWindow>& list, int cx, int cy)
{
    int n = 0;
    for (const SWindow& w : list)
        n += (w.cx == cx && w.cy == cy) ? 1 : 0;
    return n;
}

const SWindow* Find(const std::vector<SWindow>& list, int cx, int cy)
{
    for (const SWindow& w : list)
        if (w.cx == cx && w.cy == cy)
            return &w;
    return nullptr;
}

constexpr int CX_MAIN = 693, CY_MAIN = 474, CX_POPUP = 483, CY_POPUP = 352;

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        int argc = 1;
        static char szName[] = "test_ui_e2e";
        static char* argv[] = {szName, nullptr};
        m_pApp = std::make_unique<QGuiApplication>(argc, argv);
        m_dirPictures = QDir(QCoreApplication::applicationDirPath() + "/pictures-e2e");
        m_dirPictures.removeRecursively();
        m_dirPictures.mkpath(".");
    }

    // Waits until the windows of the process match; false on time-out.
    bool WaitWindows(pid_t pid, int nMain, int nPopup, std::chrono::milliseconds msTimeout)
    {
        const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
        while (std::chrono::steady_clock::now() < tEnd) {
            m_listWindows = Windows(pid);
            if (Count(m_listWindows, CX_MAIN, CY_MAIN) == nMain && Count(m_listWindows, CX_POPUP, CY_POPUP) == nPopup)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    void Picture(const QString& strName)
    {
        std::this_thread::sleep_for(300ms);  // let it paint
        QScreen* pScreen = QGuiApplication::primaryScreen();
        ASSERT_NE(pScreen, nullptr);
        const QPixmap pixmap = pScreen->grabWindow(0);
        EXPECT_TRUE(pixmap.save(m_dirPictures.filePath(QString("%1-%2.png").arg(++m_nPicture, 2, 10, QChar('0')).arg(strName))));
    }
    void Key(const SWindow* pWindow, const char* pszKey)
    {
        ASSERT_NE(pWindow, nullptr);
        RunTool({"xdotool", "windowfocus", "--sync", pWindow->strId, "key", pszKey});
    }

    // A testbed with one machine on /dev/usb/lp0, its node raw; the
    // machine's end of the node goes to m_fdMachine.
    void MakeTestbed()
    {
        m_pTestbed = umockdev_testbed_new();
        ASSERT_NE(m_pTestbed, nullptr);
        GError* pError = nullptr;
        ASSERT_TRUE(umockdev_testbed_add_from_file(m_pTestbed, QUELT_UMOCKDEV_MACHINE, &pError))
            << (pError ? pError->message : "");
        m_fdMachine = umockdev_testbed_get_dev_fd(m_pTestbed, "/dev/usb/lp0");
        ASSERT_GE(m_fdMachine, 0);
        // The program must not inherit the machine's end: holding it open,
        // it would never see the machine hang up.
        ASSERT_EQ(fcntl(m_fdMachine, F_SETFD, FD_CLOEXEC), 0);
        termios tio{};
        ASSERT_EQ(tcgetattr(m_fdMachine, &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(m_fdMachine, TCSANOW, &tio), 0);
    }

    // Starts the program copied beside its package in the testbed, with
    // the given environment entries added; its standard error is read
    // through StandardError().
    // The program's environment: the testbed's, with the given entries
    // added.
    std::vector<std::string> Environment(const std::vector<std::string>& listExtra)
    {
        gchar* pszRoot = umockdev_testbed_get_root_dir(m_pTestbed);
        std::vector<std::string> listEnv;
        for (char** p = environ; *p != nullptr; ++p)
            if (std::strncmp(*p, "LD_PRELOAD=", 11) != 0 && std::strncmp(*p, "ASAN_OPTIONS=", 13) != 0 &&
                std::strncmp(*p, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*p, "XDG_RUNTIME_DIR=", 16) != 0)
                listEnv.emplace_back(*p);
        // A runtime folder of the test's own: no other quelt counts as a
        // copy of this one. Qt wants it private.
        std::filesystem::permissions(m_dirRuntime.Path(), std::filesystem::perms::owner_all);
        listEnv.push_back("XDG_RUNTIME_DIR=" + m_dirRuntime.Path().string());
        listEnv.push_back("LD_PRELOAD=libumockdev-preload.so.0");
        listEnv.push_back(std::string("UMOCKDEV_DIR=") + pszRoot);
        // umockdev's preload library comes before the sanitizer runtime.
        listEnv.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
        listEnv.push_back("LANG=en_US.UTF-8");
        listEnv.insert(listEnv.end(), listExtra.begin(), listExtra.end());
        g_free(pszRoot);
        return listEnv;
    }

    // Starts another copy of the program in the same session; its pid.
    pid_t SpawnAnother(const std::filesystem::path& pathExe)
    {
        std::vector<std::string> listEnv = Environment({});
        std::vector<char*> arrEnv;
        for (std::string& str : listEnv)
            arrEnv.push_back(str.data());
        arrEnv.push_back(nullptr);
        std::string strExe = pathExe.string();
        char* arrArgs[] = {strExe.data(), nullptr};
        pid_t pid = -1;
        return posix_spawn(&pid, strExe.c_str(), nullptr, nullptr, arrArgs, arrEnv.data()) == 0 ? pid : -1;
    }

    void Spawn(const std::filesystem::path& pathExe, const std::vector<std::string>& listExtra)
    {
        std::vector<std::string> listEnv = Environment(listExtra);
        std::vector<char*> arrEnv;
        for (std::string& str : listEnv)
            arrEnv.push_back(str.data());
        arrEnv.push_back(nullptr);
        std::string strExe = pathExe.string();
        char* arrArgs[] = {strExe.data(), nullptr};
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        m_fdErr = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        const int nSpawned = posix_spawn(&m_pid, strExe.c_str(), &actions, nullptr, arrArgs, arrEnv.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        ASSERT_EQ(nSpawned, 0);
    }

    // What the program wrote to standard error so far.
    const std::string& StandardError()
    {
        for (;;) {
            pollfd pfd{m_fdErr, POLLIN, 0};
            if (m_fdErr < 0 || poll(&pfd, 1, 0) <= 0)
                break;
            char buf[1024];
            const ssize_t n = read(m_fdErr, buf, sizeof buf);
            if (n <= 0)
                break;
            m_strErr.append(buf, static_cast<std::size_t>(n));
        }
        return m_strErr;
    }

    // Waits for the program's end; its wait status, or -1 on time-out.
    int WaitEnd(std::chrono::milliseconds msTimeout)
    {
        const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
        int nStatus = 0;
        while (waitpid(m_pid, &nStatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= tEnd)
                return -1;
            StandardError();
            std::this_thread::sleep_for(20ms);
        }
        m_pid = 0;
        StandardError();
        return nStatus;
    }

    void TearDown() override
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_pTestbed != nullptr)
            g_object_unref(m_pTestbed);
        if (m_fdErr >= 0)
            close(m_fdErr);
    }

    // From the title to the screen that starts the transfer.
    void WalkToSendScreen()
    {
        // The title over the main window; a click ends it.
        ASSERT_TRUE(WaitWindows(m_pid, 2, 0, 20s)) << "title";
        Picture("title");
        RunTool({"xdotool", "mousemove", "--sync", "200", "200"});
        const SWindow* pTitleArea = Find(m_listWindows, CX_MAIN, CY_MAIN);
        ASSERT_NE(pTitleArea, nullptr);
        RunTool({"xdotool", "mousemove", "--window", pTitleArea->strId, "100", "100", "click", "1"});
        ASSERT_TRUE(WaitWindows(m_pid, 1, 0, 5s)) << "connect";
        Picture("connect");
        m_main = *Find(m_listWindows, CX_MAIN, CY_MAIN);

        Key(&m_main, "Return");  // OK: the check, then the confirm screen
        ASSERT_TRUE(WaitWindows(m_pid, 1, 0, 10s));
        std::this_thread::sleep_for(500ms);
        Picture("confirm");
        Key(&m_main, "Return");  // OK on the right: switch-off pop-up
        ASSERT_TRUE(WaitWindows(m_pid, 1, 1, 5s)) << "power-off pop-up";
        Picture("power-off");
        Key(Find(m_listWindows, CX_POPUP, CY_POPUP), "Return");
        ASSERT_TRUE(WaitWindows(m_pid, 1, 0, 5s)) << "send";
        Picture("send");
    }

    // The program copied beside its package in dir, as a user puts them;
    // the copy's path.
    static std::filesystem::path WriteBeside(CTempDir& dir, const std::string& strPackage,
                                             const char* pszExe = QUELT_EXE)
    {
        dir.WriteFile("KORVI_Ver1.20.bin", strPackage);
        const std::filesystem::path pathExe = dir.Path() / "quelt";
        std::filesystem::copy_file(pszExe, pathExe);
        return pathExe;
    }

    // Starts the program and presses Return on the send screen.
    void PressSend(const std::filesystem::path& pathExe, const std::vector<std::string>& listExtra = {})
    {
        ASSERT_NO_FATAL_FAILURE(Spawn(pathExe, listExtra));
        ASSERT_NO_FATAL_FAILURE(WalkToSendScreen());
        Key(&m_main, "Return");  // the transfer
    }

    // PressSend, then waits until the machine has taken the version query
    // and the package's first 64 KB.
    void StartTransfer(const std::filesystem::path& pathExe, CMachineEnd& machine,
                       const std::vector<std::string>& listExtra = {})
    {
        ASSERT_NO_FATAL_FAILURE(PressSend(pathExe, listExtra));
        const auto tEnd = std::chrono::steady_clock::now() + 20s;
        while (machine.Received().size() < 2 + 64 * 1024 && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(10ms);
        ASSERT_GE(machine.Received().size(), 2u + 64 * 1024) << "the transfer did not start";
    }

    UMockdevTestbed* m_pTestbed = nullptr;
    int m_fdMachine = -1;
    pid_t m_pid = 0;
    CTempDir m_dirRuntime;
    int m_fdErr = -1;
    std::string m_strErr;
    SWindow m_main;

    std::unique_ptr<QGuiApplication> m_pApp;
    QDir m_dirPictures;
    int m_nPicture = 0;
    std::vector<SWindow> m_listWindows;
};

std::string Package(std::size_t cb)
{
    std::string strPackage;
    for (std::size_t i = 0; i < cb; ++i)
        strPackage.push_back(static_cast<char>((i * 131 + i / 256) & 0xFF));
    return strPackage;
}

TEST_F(EndToEnd, UpdatesTheMachineFromTitleToSuccess)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(50000);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    ASSERT_NO_FATAL_FAILURE(PressSend(pathExe));
    ASSERT_TRUE(WaitWindows(m_pid, 1, 1, 5s)) << "sending pop-up";
    Picture("sending");
    ASSERT_TRUE(WaitWindows(m_pid, 1, 0, 40s)) << "wait-led";
    Picture("wait-led");
    Key(&m_main, "Return");
    std::this_thread::sleep_for(500ms);
    Picture("updated");
    Key(&m_main, "Return");  // CLOSE

    int nStatus = -1;
    for (int i = 0; i < 100 && waitpid(m_pid, &nStatus, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(100ms);
    if (!WIFEXITED(nStatus)) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &nStatus, 0);
        m_pid = 0;
        FAIL() << "quelt did not end after CLOSE";
    }
    m_pid = 0;
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    EXPECT_EQ(machine.Received(), "FG" + strPackage);
}

// After the update the user restarts the machine: its node goes and comes
// back (the testbed removes and adds the device), and the success screen,
// which keeps watching it without holding its window, asks the restarted
// machine for its version once; CLOSE still ends the program at once.
TEST_F(EndToEnd, RestartedMachineIsAskedForItsVersionOnTheSuccessScreen)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(50000);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    auto pMachine = std::make_unique<CMachineEnd>(m_fdMachine, "KORVI V1.10 S");
    ASSERT_NO_FATAL_FAILURE(PressSend(pathExe));
    ASSERT_TRUE(WaitWindows(m_pid, 1, 1, 5s)) << "sending pop-up";
    ASSERT_TRUE(WaitWindows(m_pid, 1, 0, 40s)) << "wait-led";
    Picture("restart-wait-led");  // painted: the next press is for it
    Key(&m_main, "Return");  // the success screen, watching
    std::this_thread::sleep_for(500ms);
    Picture("restart-waiting");

    // The power cable comes out: the node and its device are gone.
    ASSERT_NO_FATAL_FAILURE(pMachine->Unplug());
    EXPECT_EQ(pMachine->Received(), "FG" + strPackage);
    // Innermost first, so that no bus link is left behind.
    for (const char* pszSys : {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/usbmisc/lp0",
                               "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0",
                               "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"})
        umockdev_testbed_remove_device(m_pTestbed, pszSys);
    // The watch tells when it has seen it go.
    const auto tGone = std::chrono::steady_clock::now() + 10s;
    while (StandardError().find("The machine has gone") == std::string::npos &&
           std::chrono::steady_clock::now() < tGone)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(StandardError().find("The machine has gone"), std::string::npos) << StandardError();
    // ... and back, with the package's version, on another port and node
    // (the testbed cannot make a removed node anew).
    GError* pError = nullptr;
    const std::filesystem::path pathAgain =
        std::filesystem::path(QUELT_UMOCKDEV_MACHINE).parent_path() / "korvi-second-lp2.umockdev";
    ASSERT_TRUE(umockdev_testbed_add_from_file(m_pTestbed, pathAgain.c_str(), &pError))
        << (pError ? pError->message : "");
    const int fdAgain = umockdev_testbed_get_dev_fd(m_pTestbed, "/dev/usb/lp2");
    ASSERT_GE(fdAgain, 0);
    ASSERT_EQ(fcntl(fdAgain, F_SETFD, FD_CLOEXEC), 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fdAgain, &tio), 0);
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(fdAgain, TCSANOW, &tio), 0);
    CMachineEnd restarted(fdAgain, "KORVI V1.20 S");
    const auto tEnd = std::chrono::steady_clock::now() + 20s;
    while (restarted.Received().empty() && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(restarted.Received(), "FG") << "the restarted machine was not asked for its version";
    std::this_thread::sleep_for(500ms);
    Picture("restart-confirmed");

    Key(&m_main, "Return");  // CLOSE
    const int nStatus = WaitEnd(5s);
    ASSERT_NE(nStatus, -1) << "quelt did not end after CLOSE";
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
}

// A machine that stays connected but stops reading after 4096 bytes of
// the package: the program's write blocks once the node's buffer is full,
// the write bound (shortened to 1 s in the test build of quelt) ends it,
// and the wizard shows the update-failed pop-up instead of the sending
// pop-up for ever. Enter dismisses it (a progress pop-up swallows Enter),
// which leads back to the send screen for the one more attempt.
TEST_F(EndToEnd, MachineThatStopsReadingReachesTheUpdateFailedPopup)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    // Far larger than the node's buffer and the 4096 bytes read.
    const std::string strPackage = Package(1 << 20);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage, QUELT_E2E_EXE);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S", 4096);
    ASSERT_NO_FATAL_FAILURE(PressSend(pathExe, {"QUELT_TEST_WRITE_STALL_MS=1000"}));
    ASSERT_TRUE(WaitWindows(m_pid, 1, 1, 5s)) << "sending pop-up";
    const SWindow sending = *Find(m_listWindows, CX_POPUP, CY_POPUP);
    const auto tpSending = std::chrono::steady_clock::now();
    Picture("stall-sending");
    // Another pop-up takes the sending pop-up's place: the failure.
    const auto tEnd = tpSending + 20s;
    const SWindow* pFailed = nullptr;
    while (pFailed == nullptr && std::chrono::steady_clock::now() < tEnd) {
        m_listWindows = Windows(m_pid);
        const SWindow* pPopup = Find(m_listWindows, CX_POPUP, CY_POPUP);
        if (pPopup != nullptr && pPopup->strId != sending.strId)
            pFailed = pPopup;
        else
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(pFailed, nullptr) << "still sending 20 s after the transfer started";
    const SWindow failed = *pFailed;
    Picture("stall-update-failed");
    Key(&failed, "Return");
    ASSERT_TRUE(WaitWindows(m_pid, 1, 0, 5s)) << "back on the send screen";
    Picture("stall-send-again");
    EXPECT_EQ(machine.Received(), "FG" + strPackage.substr(0, 4096));
}

// The machine unplugged during the transfer: the program sees the node
// hang up at once and shows the update-failed pop-up long before the write
// bound (60 s here) would end the stalled write. The program must not hold
// the machine's end of the node itself.
TEST_F(EndToEnd, UnplugDuringTheTransferReachesTheUpdateFailedPopup)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(1 << 20);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage, QUELT_E2E_EXE);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S", 64 * 1024);
    ASSERT_NO_FATAL_FAILURE(StartTransfer(pathExe, machine, {"QUELT_TEST_WRITE_STALL_MS=60000"}));
    // Stalled at 64 KB for a minute: the sending pop-up stays.
    ASSERT_TRUE(WaitWindows(m_pid, 1, 1, 5s)) << "sending pop-up";
    const SWindow sending = *Find(m_listWindows, CX_POPUP, CY_POPUP);
    ASSERT_EQ(machine.Received().size(), 2u + 64 * 1024);
    ASSERT_NO_FATAL_FAILURE(machine.Unplug());
    const auto tpUnplug = std::chrono::steady_clock::now();
    const SWindow* pFailed = nullptr;
    while (pFailed == nullptr && std::chrono::steady_clock::now() < tpUnplug + 20s) {
        m_listWindows = Windows(m_pid);
        const SWindow* pPopup = Find(m_listWindows, CX_POPUP, CY_POPUP);
        if (pPopup != nullptr && pPopup->strId != sending.strId)
            pFailed = pPopup;
        else
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(pFailed, nullptr) << "still sending 20 s after the unplug";
    Picture("unplug-update-failed");
}

// Started again during the transfer (a double double-click): the second
// copy ends at once, by itself, and the machine receives one version query
// and one package, nothing of a second copy.
TEST_F(EndToEnd, SecondCopyDuringTheTransferEndsAndSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(1 << 20);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    ASSERT_NO_FATAL_FAILURE(StartTransfer(pathExe, machine));

    const pid_t pidSecond = SpawnAnother(pathExe);
    ASSERT_GT(pidSecond, 0);
    int nStatus = -1;
    const auto tEnd = std::chrono::steady_clock::now() + 20s;
    while (waitpid(pidSecond, &nStatus, WNOHANG) == 0 && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(20ms);
    if (std::chrono::steady_clock::now() >= tEnd) {
        kill(pidSecond, SIGKILL);
        waitpid(pidSecond, nullptr, 0);
        FAIL() << "the second copy runs on";
    }
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "status " << nStatus;

    ASSERT_TRUE(WaitWindows(m_pid, 1, 0, 60s)) << "wait-led";
    const std::string strReceived = machine.Received();
    EXPECT_EQ(strReceived.size(), 2 + strPackage.size());
    EXPECT_TRUE(strReceived == "FG" + strPackage) << "the machine received something else";
}

// The package file cut short while it is on its way: the attempt read it
// whole at its start, so the machine still receives the whole original
// package, once, and the wizard goes on to the wait-for-LED screen.
TEST_F(EndToEnd, PackageCutDuringTheTransferStillArrivesWhole)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(1 << 20);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    ASSERT_NO_FATAL_FAILURE(StartTransfer(pathExe, machine));
    const std::size_t cbAtCut = machine.Received().size();
    std::filesystem::resize_file(dir.Path() / "KORVI_Ver1.20.bin", 100000);
    ASSERT_LT(cbAtCut, 2u + strPackage.size()) << "the transfer ended before the file was cut";

    ASSERT_TRUE(WaitWindows(m_pid, 1, 0, 60s)) << "wait-led";
    Picture("cut-wait-led");
    const std::string strReceived = machine.Received();
    EXPECT_EQ(strReceived.size(), 2 + strPackage.size()) << cbAtCut << " bytes on the machine when the file was cut";
    EXPECT_TRUE(strReceived == "FG" + strPackage) << "the machine received something else";
    std::printf("package cut to 100000 bytes with %zu bytes on the machine; %zu bytes there at the wait-for-LED "
                "screen\n",
                cbAtCut, strReceived.size());
}

// A termination request (SIGTERM, SIGINT, SIGHUP) while the package is on
// its way waits for the attempt's end: the whole package reaches the
// machine, the settle wait runs out, and only then does the program end by
// the signal, having noted it on standard error. Before and after a
// transfer the request ends the program at once, as the signal's default
// does.
struct SIGNAL_CASE {
    const char* pszName;
    int nSignal;
    bool bDuringTransfer;
};
void PrintTo(const SIGNAL_CASE& c, std::ostream* os) { *os << c.pszName; }

class EndToEndSignal : public EndToEnd, public testing::WithParamInterface<SIGNAL_CASE> {};

TEST_P(EndToEndSignal, TerminationWaitsForTheTransferOnly)
{
    const SIGNAL_CASE& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(1 << 20);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    if (!c.bDuringTransfer) {
        ASSERT_NO_FATAL_FAILURE(Spawn(pathExe, {}));
        ASSERT_NO_FATAL_FAILURE(WalkToSendScreen());
        ASSERT_EQ(kill(m_pid, c.nSignal), 0);
        const int nStatus = WaitEnd(5s);
        ASSERT_NE(nStatus, -1) << "still running 5 s after the request";
        EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == c.nSignal) << "status " << nStatus;
        EXPECT_EQ(machine.Received(), "FG");
        return;
    }

    ASSERT_NO_FATAL_FAILURE(StartTransfer(pathExe, machine));
    const std::size_t cbAtSignal = machine.Received().size();
    ASSERT_GE(cbAtSignal, 2u + 64 * 1024) << "the transfer did not start";
    ASSERT_LT(cbAtSignal, 2u + strPackage.size()) << "the transfer ended before the signal could be sent";
    ASSERT_EQ(kill(m_pid, c.nSignal), 0);
    const auto tpSignal = std::chrono::steady_clock::now();

    const int nStatus = WaitEnd(60s);
    ASSERT_NE(nStatus, -1) << "still running 60 s after the request; stderr: " << StandardError();
    const auto msAfter = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tpSignal);
    const std::string strReceived = machine.Received();
    EXPECT_EQ(strReceived.size(), 2 + strPackage.size())
        << "bytes on the machine; " << cbAtSignal << " when the signal was sent";
    EXPECT_TRUE(strReceived == "FG" + strPackage) << "the package arrived changed";
    EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == c.nSignal) << "status " << nStatus;
    // The settle wait (10 s) ran before the end.
    EXPECT_GE(msAfter.count(), 9000) << "ended " << msAfter.count() << " ms after the request";
    EXPECT_NE(StandardError().find("termination requested"), std::string::npos) << StandardError();
    std::printf("signal %d at %zu bytes on the machine; the program ended %lld ms later with %zu bytes there; "
                "its standard error:\n%s",
                c.nSignal, cbAtSignal, static_cast<long long>(msAfter.count()), strReceived.size(),
                StandardError().c_str());
}

const SIGNAL_CASE SIGNAL_CASES[] = {
    {"SigtermDuringTransfer", SIGTERM, true},
    {"SighupDuringTransfer", SIGHUP, true},
    {"SigintBeforeTransfer", SIGINT, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndSignal, testing::ValuesIn(SIGNAL_CASES),
                         [](const testing::TestParamInfo<SIGNAL_CASE>& param) { return std::string(param.param.pszName); });

}  // namespace
