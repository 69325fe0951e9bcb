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

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <umockdev.h>

#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The machine's side of /dev/usb/lp0: answers the version query, then
// takes the stream.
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
            if (poll(&pfd, 1, 50) <= 0 || (pfd.revents & POLLIN) == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(m_fd, buf, sizeof buf);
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

    std::unique_ptr<QGuiApplication> m_pApp;
    QDir m_dirPictures;
    int m_nPicture = 0;
    std::vector<SWindow> m_listWindows;
};

TEST_F(EndToEnd, UpdatesTheMachineFromTitleToSuccess)
{
    UMockdevTestbed* pTestbed = umockdev_testbed_new();
    ASSERT_NE(pTestbed, nullptr);
    GError* pError = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_file(pTestbed, QUELT_UMOCKDEV_MACHINE, &pError))
        << (pError ? pError->message : "");
    const int fdMachine = umockdev_testbed_get_dev_fd(pTestbed, "/dev/usb/lp0");
    ASSERT_GE(fdMachine, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fdMachine, &tio), 0);
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(fdMachine, TCSANOW, &tio), 0);

    // The program and its package side by side, as a user puts them.
    CTempDir dir;
    std::string strPackage;
    for (int i = 0; i < 50000; ++i)
        strPackage.push_back(static_cast<char>((i * 131 + i / 256) & 0xFF));
    dir.WriteFile("KORVI_Ver1.20.bin", strPackage);
    const std::filesystem::path pathExe = dir.Path() / "quelt";
    std::filesystem::copy_file(QUELT_EXE, pathExe);

    CMachineEnd machine(fdMachine, "KORVI V1.10 S");

    gchar* pszRoot = umockdev_testbed_get_root_dir(pTestbed);
    std::vector<std::string> listEnv;
    for (char** p = environ; *p != nullptr; ++p)
        if (std::strncmp(*p, "LD_PRELOAD=", 11) != 0 && std::strncmp(*p, "ASAN_OPTIONS=", 13) != 0 &&
            std::strncmp(*p, "QT_QPA_PLATFORM=", 16) != 0)
            listEnv.emplace_back(*p);
    listEnv.push_back("LD_PRELOAD=libumockdev-preload.so.0");
    listEnv.push_back(std::string("UMOCKDEV_DIR=") + pszRoot);
    // umockdev's preload library comes before the sanitizer runtime.
    listEnv.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    listEnv.push_back("LANG=en_US.UTF-8");
    g_free(pszRoot);
    std::vector<char*> arrEnv;
    for (std::string& str : listEnv)
        arrEnv.push_back(str.data());
    arrEnv.push_back(nullptr);
    std::string strExe = pathExe.string();
    char* arrArgs[] = {strExe.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, strExe.c_str(), nullptr, nullptr, arrArgs, arrEnv.data()), 0);

    // The title over the main window; a click ends it.
    ASSERT_TRUE(WaitWindows(pid, 2, 0, 20s)) << "title";
    Picture("title");
    RunTool({"xdotool", "mousemove", "--sync", "200", "200"});
    const SWindow* pTitleArea = Find(m_listWindows, CX_MAIN, CY_MAIN);
    ASSERT_NE(pTitleArea, nullptr);
    RunTool({"xdotool", "mousemove", "--window", pTitleArea->strId, "100", "100", "click", "1"});
    ASSERT_TRUE(WaitWindows(pid, 1, 0, 5s)) << "connect";
    Picture("connect");
    const SWindow main = *Find(m_listWindows, CX_MAIN, CY_MAIN);

    Key(&main, "Return");  // OK: the check, then the confirm screen
    ASSERT_TRUE(WaitWindows(pid, 1, 0, 10s));
    std::this_thread::sleep_for(500ms);
    Picture("confirm");
    Key(&main, "Return");  // OK on the right: switch-off pop-up
    ASSERT_TRUE(WaitWindows(pid, 1, 1, 5s)) << "power-off pop-up";
    Picture("power-off");
    Key(Find(m_listWindows, CX_POPUP, CY_POPUP), "Return");
    ASSERT_TRUE(WaitWindows(pid, 1, 0, 5s)) << "send";
    Picture("send");
    Key(&main, "Return");  // the transfer
    ASSERT_TRUE(WaitWindows(pid, 1, 1, 5s)) << "sending pop-up";
    Picture("sending");
    ASSERT_TRUE(WaitWindows(pid, 1, 0, 40s)) << "wait-led";
    Picture("wait-led");
    Key(&main, "Return");
    std::this_thread::sleep_for(500ms);
    Picture("updated");
    Key(&main, "Return");  // CLOSE

    int nStatus = -1;
    for (int i = 0; i < 100 && waitpid(pid, &nStatus, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(100ms);
    if (!WIFEXITED(nStatus)) {
        kill(pid, SIGKILL);
        waitpid(pid, &nStatus, 0);
        FAIL() << "quelt did not end after CLOSE";
    }
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    EXPECT_EQ(machine.Received(), "FG" + strPackage);
    g_object_unref(pTestbed);
}

}  // namespace
