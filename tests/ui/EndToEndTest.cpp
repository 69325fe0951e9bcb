// The real quelt program from the title to the success screen: a cutting
// machine mocked with umockdev (libudev sees usbmisc lp0 at 2f19:0a63, and
// /dev/usb/lp0 is the other end of this test), an X display, and key and
// mouse presses from xdotool (tests/support/linux/ProgramDriver.h).
// Pictures of every screen go to pictures-e2e/<case>/ beside this program.
// Each case is a ctest entry of its own on a private display. Every case
// but one runs quelt_e2e, the program's build that takes shorter times
// from the environment (E2E_TIMES); the one whole update that runs the
// shipped quelt takes its real times.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

// The times quelt_e2e runs with (tests/ui/linux/TestTunables.cpp): a title
// that waits for the click that ends it, a settle wait of 2 s instead of
// 10 s, the restart watch polling ten times a second.
constexpr int E2E_SETTLE_MS = 2000;
// The real settle wait, for a case whose steps must all fall inside it.
const std::string E2E_LONG_SETTLE = "QUELT_TEST_SETTLE_MS=10000";
const std::vector<std::string> E2E_TIMES = {
    "QUELT_TEST_SPLASH_MS=600000",
    "QUELT_TEST_SETTLE_MS=" + std::to_string(E2E_SETTLE_MS),
    "QUELT_TEST_RESTART_POLL_MS=100",
};

// What the whole screen shows (the frame buffer of the private display).
QImage GrabScreen()
{
    QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen != nullptr ? pScreen->grabWindow(0).toImage() : QImage();
}

// Waits until the screen shows something other than imageBefore; false on
// time-out.
bool WaitScreenOtherThan(const QImage& imageBefore, std::chrono::milliseconds msTimeout)
{
    const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
    while (GrabScreen() == imageBefore) {
        if (std::chrono::steady_clock::now() >= tEnd)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The screen once it has stopped changing: two grabs in a row alike (a
// window just shown has painted). A screen that keeps changing (the
// sending pop-up's progress) is taken as it is after msTimeout.
QImage SettledScreen(std::chrono::milliseconds msTimeout = 2s)
{
    const auto tEnd = std::chrono::steady_clock::now() + msTimeout;
    QImage image = GrabScreen();
    for (;;) {
        std::this_thread::sleep_for(20ms);
        QImage imageNext = GrabScreen();
        if (imageNext == image || std::chrono::steady_clock::now() >= tEnd)
            return imageNext;
        image = std::move(imageNext);
    }
}
// Shown: nMain main windows and nPopup pop-ups.
FWindowsDone Shown(int nMain, int nPopup)
{
    return [=](const std::vector<SWindow>& list) {
        return Count(list, CX_MAIN, CY_MAIN) == nMain && Count(list, CX_POPUP, CY_POPUP) == nPopup;
    };
}

// A pop-up shown in the place of the one given (the failure in the place
// of the sending pop-up).
FWindowsDone PopupOtherThan(const SWindow& popup)
{
    return [strId = popup.strId](const std::vector<SWindow>& list) {
        const SWindow* pPopup = Find(list, CX_POPUP, CY_POPUP);
        return pPopup != nullptr && pPopup->strId != strId;
    };
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        int argc = 1;
        static char szName[] = "test_ui_e2e";
        static char* argv[] = {szName, nullptr};
        m_pApp = std::make_unique<QGuiApplication>(argc, argv);
        // A folder per case: the cases run at the same time.
        const testing::TestInfo* pInfo = testing::UnitTest::GetInstance()->current_test_info();
        const QString strCase = QString("%1.%2").arg(pInfo->test_suite_name(), pInfo->name()).replace('/', '-');
        m_dirPictures = QDir(QCoreApplication::applicationDirPath() + "/pictures-e2e/" + strCase);
        m_dirPictures.removeRecursively();
        m_dirPictures.mkpath(".");
    }

    // Waits until the program shows the main windows and pop-ups given;
    // false on time-out.
    bool WaitWindows(int nMain, int nPopup, std::chrono::milliseconds msTimeout)
    {
        return ::WaitWindows(*m_pProgram, Shown(nMain, nPopup), msTimeout, m_listWindows);
    }
    // Saves what the screen shows once it has settled; that picture.
    QImage Picture(const QString& strName)
    {
        const QImage image = SettledScreen();
        EXPECT_FALSE(image.isNull()) << "no screen to grab";
        EXPECT_TRUE(
            image.save(m_dirPictures.filePath(QString("%1-%2.png").arg(++m_nPicture, 2, 10, QChar('0')).arg(strName))));
        return image;
    }
    void Key(const SWindow* pWindow, const char* pszKey)
    {
        ASSERT_NE(pWindow, nullptr);
        PressKey(pWindow->strId, pszKey);
    }

    // A testbed with one machine on /dev/usb/lp0; the machine's end of the
    // node goes to m_fdMachine.
    void MakeTestbed()
    {
        m_fdMachine = m_testbed.AddMachine(QUELT_UMOCKDEV_MACHINE, "/dev/usb/lp0");
        ASSERT_GE(m_fdMachine, 0);
    }

    // Starts a copy of the program in the session of this test (one
    // runtime folder), seeing the testbed, with the given environment
    // entries added (one of E2E_TIMES given again replaces it).
    // bOwnSession: in a session of its own instead (another user's, as
    // far as the one-copy rule goes).
    std::unique_ptr<CProgram> Start(const std::filesystem::path& pathExe, const std::vector<std::string>& listArgs,
                                    const std::vector<std::string>& listExtra = {}, bool bOwnSession = false)
    {
        SProgramStart start;
        start.listArgs = listArgs;
        start.listEnv = m_testbed.Environment();
        // The shipped quelt reads none of them. The program sees the first
        // of two entries of a name, so the extra ones come first.
        start.listEnv.insert(start.listEnv.end(), listExtra.begin(), listExtra.end());
        start.listEnv.insert(start.listEnv.end(), E2E_TIMES.begin(), E2E_TIMES.end());
        start.pathRuntime = m_dirRuntime.Path();
        start.optRuntimeValue = m_optRuntime;
        start.pidSession = m_pProgram && !bOwnSession ? m_pProgram->Pid() : 0;
        return std::make_unique<CProgram>(pathExe, start);
    }
    void Spawn(const std::filesystem::path& pathExe, const std::vector<std::string>& listExtra,
               const std::vector<std::string>& listArgs = {})
    {
        m_pProgram = Start(pathExe, listArgs, listExtra);
        ASSERT_GT(m_pProgram->Pid(), 0);
    }

    // From the title to the screen that starts the transfer.
    void WalkToSendScreen()
    {
        // The title alone on the screen (the main window comes when it
        // goes: mapped beneath it, it would cover it on most desktops); a
        // click ends it.
        ASSERT_TRUE(WaitWindows(1, 0, 20s)) << "title; stderr: " << m_pProgram->Err();
        Picture("title");
        CaptureOutput("xdotool mousemove --sync 200 200");
        const SWindow* pTitleArea = Find(m_listWindows, CX_MAIN, CY_MAIN);
        ASSERT_NE(pTitleArea, nullptr);
        const std::string strTitle = pTitleArea->strId;
        ClickIn(strTitle, 100, 100);
        ASSERT_TRUE(::WaitWindows(
            *m_pProgram,
            [&strTitle](const std::vector<SWindow>& list) { return list.size() == 1 && list[0].strId != strTitle; }, 5s,
            m_listWindows))
            << "connect";
        Picture("connect");
        m_main = *Find(m_listWindows, CX_MAIN, CY_MAIN);

        // OK: the check, then the confirm screen; OK on the right there:
        // the switch-off pop-up.
        ASSERT_TRUE(PressEnterUntil(*m_pProgram, m_main.strId, Shown(1, 1), 20s, m_listWindows)) << "power-off pop-up";
        Picture("power-off");
        Key(Find(m_listWindows, CX_POPUP, CY_POPUP), "Return");
        ASSERT_TRUE(WaitWindows(1, 0, 5s)) << "send";
        Picture("send");
    }

    // The program copied beside its package in dir, as a user puts them;
    // the copy's path.
    static std::filesystem::path WriteBeside(CTempDir& dir, const std::string& strPackage,
                                             const char* pszExe = QUELT_E2E_EXE)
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

    CTestbed m_testbed;
    int m_fdMachine = -1;
    CTempDir m_dirRuntime;
    // XDG_RUNTIME_DIR of every copy, when not m_dirRuntime ("": unset).
    std::optional<std::string> m_optRuntime;
    // Ends before the testbed goes.
    std::unique_ptr<CProgram> m_pProgram;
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

// A whole update, the package where a user puts it: beside the program
// (taken without asking), or in a folder of its own, named on the command
// line. Enter presses the default button of each screen and pop-up. The
// package beside the program is the shipped quelt at its real times.
struct UPDATE_CASE {
    const char* pszName;
    bool bByArgument;
    const char* pszExe;
};
void PrintTo(const UPDATE_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class EndToEndUpdate : public EndToEnd, public testing::WithParamInterface<UPDATE_CASE> {};

TEST_P(EndToEndUpdate, UpdatesTheMachineFromTitleToSuccess)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    CTempDir dirPackage;
    const std::string strPackage = Package(50000);
    std::filesystem::path pathExe;
    std::vector<std::string> listArgs;
    if (GetParam().bByArgument) {
        pathExe = dir.Path() / "quelt";
        std::filesystem::copy_file(GetParam().pszExe, pathExe);
        listArgs.push_back(dirPackage.WriteFile("KORVI_Ver1.20.bin", strPackage).string());
    } else {
        pathExe = WriteBeside(dir, strPackage, GetParam().pszExe);
    }

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    ASSERT_NO_FATAL_FAILURE(Spawn(pathExe, {}, listArgs));
    ASSERT_NO_FATAL_FAILURE(WalkToSendScreen());
    // OK: the transfer under the sending pop-up.
    ASSERT_TRUE(PressEnterUntil(*m_pProgram, m_main.strId, Shown(1, 1), 20s, m_listWindows)) << "sending pop-up";
    Picture("sending");
    ASSERT_TRUE(WaitWindows(1, 0, 60s)) << "wait-led";
    Picture("wait-led");
    // OK: the success screen; CLOSE there: the program ends.
    PressEnterUntil(
        *m_pProgram, m_main.strId, [](const std::vector<SWindow>&) { return false; }, 20s, m_listWindows);
    EXPECT_EQ(m_pProgram->WaitExit(20s), 0) << "quelt did not end after CLOSE; stderr: " << m_pProgram->Err();
    EXPECT_EQ(machine.Received(), "FG" + strPackage);
}

const UPDATE_CASE UPDATE_CASES[] = {
    {"PackageBeside", false, QUELT_EXE},
    {"PackageByArgument", true, QUELT_E2E_EXE},
};
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndUpdate, testing::ValuesIn(UPDATE_CASES),
                         [](const testing::TestParamInfo<UPDATE_CASE>& param) {
                             return std::string(param.param.pszName);
                         });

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
    ASSERT_TRUE(WaitWindows(1, 1, 5s)) << "sending pop-up";
    ASSERT_TRUE(WaitWindows(1, 0, 40s)) << "wait-led";
    const QImage imageWaitLed = Picture("restart-wait-led");  // painted: the next press is for it
    Key(&m_main, "Return");                                   // the success screen, watching
    ASSERT_TRUE(WaitScreenOtherThan(imageWaitLed, 10s)) << "the success screen did not show";
    const QImage imageWaiting = Picture("restart-waiting");

    // The power cable comes out: the node and its device are gone.
    ASSERT_NO_FATAL_FAILURE(pMachine->Unplug());
    EXPECT_EQ(pMachine->Received(), "FG" + strPackage);
    // Innermost first, so that no bus link is left behind.
    for (const char* pszSys :
         {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/usbmisc/lp0",
          "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"})
        m_testbed.RemoveDevice(pszSys);
    // The watch tells when it has seen it go.
    const auto tGone = std::chrono::steady_clock::now() + 10s;
    while (m_pProgram->Err().find("The machine has gone") == std::string::npos &&
           std::chrono::steady_clock::now() < tGone)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(m_pProgram->Err().find("The machine has gone"), std::string::npos) << m_pProgram->Err();
    // ... and back, with the package's version, on another port and node
    // (the testbed cannot make a removed node anew).
    const int fdAgain = m_testbed.AddMachine(
        std::filesystem::path(QUELT_UMOCKDEV_MACHINE).parent_path() / "korvi-second-lp2.umockdev", "/dev/usb/lp2");
    ASSERT_GE(fdAgain, 0);
    CMachineEnd restarted(fdAgain, "KORVI V1.20 S");
    const auto tEnd = std::chrono::steady_clock::now() + 20s;
    while (restarted.Received().empty() && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(restarted.Received(), "FG") << "the restarted machine was not asked for its version";
    // The band changes from waiting to restarted, with the version.
    EXPECT_TRUE(WaitScreenOtherThan(imageWaiting, 10s)) << "the restart band did not change";
    Picture("restart-confirmed");

    Key(&m_main, "Return");  // CLOSE
    EXPECT_EQ(m_pProgram->WaitExit(5s), 0) << "quelt did not end after CLOSE with status 0";
}

// The machine restarts by itself soon after the last byte: it goes and
// comes back while the settle wait still runs, or while the user reads the
// wait-for-LED screen. Watched from the end of the stream, the wizard sees
// it and asks the restarted machine for its version once; the machine was
// never asked before it had gone.
struct EARLY_RESTART_CASE {
    const char* pszName;
    bool bInTheSettleWait;
};
void PrintTo(const EARLY_RESTART_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class EndToEndEarlyRestart : public EndToEnd, public testing::WithParamInterface<EARLY_RESTART_CASE> {
protected:
    // The power cable out: the node and its device go (innermost first,
    // so that no bus link is left behind).
    void PowerOff(CMachineEnd& machine)
    {
        ASSERT_NO_FATAL_FAILURE(machine.Unplug());
        for (const char* pszSys :
             {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/usbmisc/lp0",
              "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"})
            m_testbed.RemoveDevice(pszSys);
    }
    // Back, on another port and node (the testbed cannot make a removed
    // node anew), with the package's version ("": it never answers).
    std::unique_ptr<CMachineEnd> PowerOn(const char* pszReply = "KORVI V1.20 S")
    {
        const int fdAgain = m_testbed.AddMachine(
            std::filesystem::path(QUELT_UMOCKDEV_MACHINE).parent_path() / "korvi-second-lp2.umockdev", "/dev/usb/lp2");
        EXPECT_GE(fdAgain, 0);
        return fdAgain >= 0 ? std::make_unique<CMachineEnd>(fdAgain, pszReply) : nullptr;
    }
};

TEST_P(EndToEndEarlyRestart, IsSeenAndTheRestartedMachineIsAskedOnce)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(50000);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    auto pMachine = std::make_unique<CMachineEnd>(m_fdMachine, "KORVI V1.10 S");
    // In the settle wait: the machine goes and comes back inside it.
    const std::vector<std::string> listTimes =
        GetParam().bInTheSettleWait ? std::vector<std::string>{E2E_LONG_SETTLE} : std::vector<std::string>{};
    ASSERT_NO_FATAL_FAILURE(PressSend(pathExe, listTimes));
    ASSERT_TRUE(WaitWindows(1, 1, 5s)) << "sending pop-up";
    std::unique_ptr<CMachineEnd> pRestarted;
    if (GetParam().bInTheSettleWait) {
        const auto tEnd = std::chrono::steady_clock::now() + 20s;
        while (pMachine->Received().size() < 2 + strPackage.size() && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(pMachine->Received(), "FG" + strPackage);
        ASSERT_NO_FATAL_FAILURE(PowerOff(*pMachine));
        // Discovery is asked every restart poll period in the settle wait.
        const auto tSeen = std::chrono::steady_clock::now() + 5s;
        while (m_pProgram->Err().find("gone during the settle wait") == std::string::npos &&
               std::chrono::steady_clock::now() < tSeen)
            std::this_thread::sleep_for(50ms);
        EXPECT_NE(m_pProgram->Err().find("gone during the settle wait"), std::string::npos) << m_pProgram->Err();
        pRestarted = PowerOn();
        ASSERT_NE(pRestarted, nullptr);
        ASSERT_TRUE(WaitWindows(1, 1, 1s)) << "the settle wait ended before the machine came back";
        ASSERT_TRUE(WaitWindows(1, 0, 40s)) << "wait-led";
    } else {
        ASSERT_TRUE(WaitWindows(1, 0, 40s)) << "wait-led";
        ASSERT_EQ(pMachine->Received(), "FG" + strPackage);
        ASSERT_NO_FATAL_FAILURE(PowerOff(*pMachine));
        const auto tSeen = std::chrono::steady_clock::now() + 5s;
        while (m_pProgram->Err().find("The machine has gone") == std::string::npos &&
               std::chrono::steady_clock::now() < tSeen)
            std::this_thread::sleep_for(50ms);
        EXPECT_NE(m_pProgram->Err().find("The machine has gone"), std::string::npos) << m_pProgram->Err();
        pRestarted = PowerOn();
        ASSERT_NE(pRestarted, nullptr);
    }
    const QImage imageWaitLed = Picture(QString("early-restart-wait-led-%1").arg(GetParam().pszName));
    Key(&m_main, "Return");  // the success screen
    ASSERT_TRUE(WaitScreenOtherThan(imageWaitLed, 10s)) << "the success screen did not show";
    const auto tEnd = std::chrono::steady_clock::now() + 20s;
    while (pRestarted->Received().empty() && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(pRestarted->Received(), "FG")
        << "the restarted machine was not asked for its version; stderr: " << m_pProgram->Err();
    Picture(QString("early-restart-confirmed-%1").arg(GetParam().pszName));
    Key(&m_main, "Return");  // CLOSE
    EXPECT_EQ(m_pProgram->WaitExit(5s), 0) << "quelt did not end after CLOSE with status 0";
    EXPECT_EQ(pRestarted->Received(), "FG");
}

// CLOSE while the success screen waits for the restarted machine's reply
// (5 s at most): the stop cuts the watch's read, the watch's thread ends,
// and the program ends at once.
TEST_F(EndToEndEarlyRestart, CloseWhileTheWatchWaitsForAReplyEndsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(50000);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);
    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    ASSERT_NO_FATAL_FAILURE(PressSend(pathExe));
    ASSERT_TRUE(WaitWindows(1, 1, 5s)) << "sending pop-up";
    ASSERT_TRUE(WaitWindows(1, 0, 40s)) << "wait-led";
    ASSERT_NO_FATAL_FAILURE(PowerOff(machine));
    const auto tSeen = std::chrono::steady_clock::now() + 5s;
    while (m_pProgram->Err().find("The machine has gone") == std::string::npos &&
           std::chrono::steady_clock::now() < tSeen)
        std::this_thread::sleep_for(50ms);
    const std::unique_ptr<CMachineEnd> pSilent = PowerOn("");
    ASSERT_NE(pSilent, nullptr);
    const auto tAsked = std::chrono::steady_clock::now() + 10s;
    while (pSilent->Received().empty() && std::chrono::steady_clock::now() < tAsked)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(pSilent->Received(), "FG") << "the restarted machine was not asked";
    const QImage imageWaitLed = Picture("close-in-read-wait-led");
    Key(&m_main, "Return");  // the success screen, its watch in the read
    ASSERT_TRUE(WaitScreenOtherThan(imageWaitLed, 10s)) << "the success screen did not show";
    const auto tpClose = std::chrono::steady_clock::now();
    Key(&m_main, "Return");  // CLOSE
    EXPECT_EQ(m_pProgram->WaitExit(5s), 0);
    const auto msTook =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tpClose);
    // The read cut at once, the key's way and the process's end.
    EXPECT_LT(msTook.count(), 700) << "CLOSE took " << msTook.count() << " ms";
    std::printf("CLOSE with the version read under way: the program ended %lld ms later\n",
                static_cast<long long>(msTook.count()));
}

const EARLY_RESTART_CASE EARLY_RESTART_CASES[] = {
    {"InTheSettleWait", true},
    {"OnTheWaitLedScreen", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndEarlyRestart, testing::ValuesIn(EARLY_RESTART_CASES),
                         [](const testing::TestParamInfo<EARLY_RESTART_CASE>& param) {
                             return std::string(param.param.pszName);
                         });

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
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S", 4096);
    ASSERT_NO_FATAL_FAILURE(PressSend(pathExe, {"QUELT_TEST_WRITE_STALL_MS=1000"}));
    ASSERT_TRUE(WaitWindows(1, 1, 5s)) << "sending pop-up";
    const SWindow sending = *Find(m_listWindows, CX_POPUP, CY_POPUP);
    Picture("stall-sending");
    ASSERT_TRUE(::WaitWindows(*m_pProgram, PopupOtherThan(sending), 20s, m_listWindows))
        << "still sending 20 s after the transfer started";
    const SWindow failed = *Find(m_listWindows, CX_POPUP, CY_POPUP);
    Picture("stall-update-failed");
    Key(&failed, "Return");
    ASSERT_TRUE(WaitWindows(1, 0, 5s)) << "back on the send screen";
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
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S", 64 * 1024);
    ASSERT_NO_FATAL_FAILURE(StartTransfer(pathExe, machine, {"QUELT_TEST_WRITE_STALL_MS=60000"}));
    // Stalled at 64 KB for a minute: the sending pop-up stays.
    ASSERT_TRUE(WaitWindows(1, 1, 5s)) << "sending pop-up";
    const SWindow sending = *Find(m_listWindows, CX_POPUP, CY_POPUP);
    ASSERT_EQ(machine.Received().size(), 2u + 64 * 1024);
    ASSERT_NO_FATAL_FAILURE(machine.Unplug());
    ASSERT_TRUE(::WaitWindows(*m_pProgram, PopupOtherThan(sending), 20s, m_listWindows))
        << "still sending 20 s after the unplug";
    Picture("unplug-update-failed");
}

// Started again during the transfer or its settle wait (a double
// double-click): the second copy ends at once, by itself, and the machine
// receives one version query and one package, nothing of a second copy,
// whether or not the session has a runtime folder (under sudo or su it
// has none).
struct SECOND_COPY_CASE {
    const char* pszName;
    bool bInTheSettleWait;
    std::optional<std::string> optRuntime;
};
void PrintTo(const SECOND_COPY_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class EndToEndSecondCopy : public EndToEnd, public testing::WithParamInterface<SECOND_COPY_CASE> {};

TEST_P(EndToEndSecondCopy, EndsAndSendsNothing)
{
    m_optRuntime = GetParam().optRuntime;
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(1 << 20);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    ASSERT_NO_FATAL_FAILURE(StartTransfer(pathExe, machine, {E2E_LONG_SETTLE}));
    if (GetParam().bInTheSettleWait) {
        const auto tEnd = std::chrono::steady_clock::now() + 60s;
        while (machine.Received().size() < 2 + strPackage.size() && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(machine.Received().size(), 2 + strPackage.size()) << "the package did not arrive";
        ASSERT_TRUE(WaitWindows(1, 1, 1s)) << "the settle wait is over already";
    }

    const std::unique_ptr<CProgram> pSecond = Start(pathExe, {});
    ASSERT_GT(pSecond->Pid(), 0);
    const int nStatus = pSecond->WaitStatus(20s);
    ASSERT_NE(nStatus, -1) << "the second copy runs on";
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "status " << nStatus;

    ASSERT_TRUE(WaitWindows(1, 0, 60s)) << "wait-led";
    const std::string strReceived = machine.Received();
    EXPECT_EQ(strReceived.size(), 2 + strPackage.size());
    EXPECT_TRUE(strReceived == "FG" + strPackage) << "the machine received something else";
}

const SECOND_COPY_CASE SECOND_COPY_CASES[] = {
    {"DuringTheTransfer", false, std::nullopt},
    {"DuringTheTransferWithoutARuntimeFolder", false, std::string()},
    {"DuringTheSettleWaitWithoutARuntimeFolder", true, std::string()},
    {"DuringTheSettleWaitWithARelativeRuntimeFolder", true, std::string("run/user/0")},
};
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndSecondCopy, testing::ValuesIn(SECOND_COPY_CASES),
                         [](const testing::TestParamInfo<SECOND_COPY_CASE>& param) {
                             return std::string(param.param.pszName);
                         });

// A copy that the one-copy rule cannot see (another user's, another
// session's) while this one sends: the machine is held, so its version
// check finds it busy, says so, and shows the connection-error pop-up; it
// never sends anything, and the machine gets one query and one package.
TEST_F(EndToEnd, CopyOfAnotherSessionFindsTheMachineBusy)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(1 << 20);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    // Held until the other copy's check has been made.
    ASSERT_NO_FATAL_FAILURE(StartTransfer(pathExe, machine, {E2E_LONG_SETTLE}));

    const std::unique_ptr<CProgram> pOther = Start(pathExe, {}, {}, true);
    ASSERT_GT(pOther->Pid(), 0);
    std::vector<SWindow> list;
    // The title alone, then the connect screen in its place.
    ASSERT_TRUE(::WaitWindows(*pOther, Shown(1, 0), 20s, list)) << "title; stderr: " << pOther->Err();
    const SWindow* pTitle = Find(list, CX_MAIN, CY_MAIN);
    ASSERT_NE(pTitle, nullptr);
    const std::string strTitle = pTitle->strId;
    ClickIn(strTitle, 100, 100);
    ASSERT_TRUE(::WaitWindows(
        *pOther, [&strTitle](const std::vector<SWindow>& l) { return l.size() == 1 && l[0].strId != strTitle; }, 5s,
        list))
        << "connect";
    const SWindow other = *Find(list, CX_MAIN, CY_MAIN);
    ASSERT_TRUE(PressEnterUntil(*pOther, other.strId, Shown(1, 1), 20s, list)) << "no pop-up after the check";
    Picture("busy-connection-error");
    EXPECT_NE(pOther->Err().find("Device or resource busy (EBUSY); another program is using the machine"),
              std::string::npos)
        << pOther->Err();

    ASSERT_TRUE(WaitWindows(1, 0, 60s)) << "wait-led";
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

    ASSERT_TRUE(WaitWindows(1, 0, 60s)) << "wait-led";
    Picture("cut-wait-led");
    const std::string strReceived = machine.Received();
    EXPECT_EQ(strReceived.size(), 2 + strPackage.size()) << cbAtCut << " bytes on the machine when the file was cut";
    EXPECT_TRUE(strReceived == "FG" + strPackage) << "the machine received something else";
    std::printf("package cut to 100000 bytes with %zu bytes on the machine; %zu bytes there at the wait-for-LED "
                "screen\n",
                cbAtCut, strReceived.size());
}

// The package deleted between the connect screen and the send: each
// attempt says on standard error that the package could not be read and
// that the machine got nothing; the wizard goes its usual way (the
// update-failed pop-up, one more attempt, the contact-support screen) and
// ends with the status of a failed update. The machine was asked for its
// version and nothing else.
TEST_F(EndToEnd, PackageDeletedBeforeTheSendIsSaidAndSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::filesystem::path pathExe = WriteBeside(dir, Package(50000));
    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    ASSERT_NO_FATAL_FAILURE(Spawn(pathExe, {}));
    ASSERT_NO_FATAL_FAILURE(WalkToSendScreen());
    std::filesystem::remove(dir.Path() / "KORVI_Ver1.20.bin");
    const auto Said = [this] {
        std::size_t n = 0;
        for (std::size_t pos = 0; (pos = m_pProgram->Err().find("The package could not be read: nothing was sent",
                                                                pos)) != std::string::npos;
             ++pos)
            ++n;
        return n;
    };
    // The first attempt: the update-failed pop-up.
    ASSERT_TRUE(PressEnterUntil(
        *m_pProgram, m_main.strId, [&](const std::vector<SWindow>&) { return Said() == 1; }, 20s, m_listWindows));
    ASSERT_TRUE(WaitWindows(1, 1, 5s)) << "no update-failed pop-up";
    Picture("deleted-update-failed");
    // TRY AGAIN. The pop-up listed may still be the sending one, which
    // swallows Enter and goes by itself: then the update-failed pop-up
    // comes in its place and takes the Enter.
    const SWindow first = *Find(m_listWindows, CX_POPUP, CY_POPUP);
    Key(&first, "Return");
    const auto Gone = [](const std::string& strId) {
        return [strId](const std::vector<SWindow>& list) {
            const SWindow* pPopup = Find(list, CX_POPUP, CY_POPUP);
            return pPopup == nullptr || pPopup->strId != strId;
        };
    };
    ASSERT_TRUE(::WaitWindows(*m_pProgram, Gone(first.strId), 10s, m_listWindows)) << "the pop-up stays";
    if (::WaitWindows(*m_pProgram, PopupOtherThan(first), 2s, m_listWindows))
        Key(Find(m_listWindows, CX_POPUP, CY_POPUP), "Return");
    ASSERT_TRUE(WaitWindows(1, 0, 5s)) << "back on the send screen";
    // The second attempt: the contact-support screen.
    ASSERT_TRUE(PressEnterUntil(
        *m_pProgram, m_main.strId, [&](const std::vector<SWindow>&) { return Said() == 2; }, 20s, m_listWindows));
    ASSERT_TRUE(WaitWindows(1, 0, 5s)) << "no contact-support screen";
    Picture("deleted-contact-support");
    EXPECT_EQ(Said(), 2u) << m_pProgram->Err();
    EXPECT_NE(m_pProgram->Err().find("[ERROR] Failed to open file."), std::string::npos) << m_pProgram->Err();
    // CLOSE.
    PressEnterUntil(
        *m_pProgram, m_main.strId, [](const std::vector<SWindow>&) { return false; }, 10s, m_listWindows);
    EXPECT_EQ(m_pProgram->WaitExit(10s), 1);
    EXPECT_EQ(machine.Received(), "FG");
}

// An X server of the test's own, for a program whose display is to die;
// the test's own display stays.
class CDisplayToKill {
public:
    CDisplayToKill()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char szXvfb[] = "Xvfb", szFd[] = "-displayfd", sz3[] = "3", szNoTcp[] = "-nolisten", szTcp[] = "tcp",
             szScreen[] = "-screen", sz0[] = "0", szSize[] = "1920x1080x24";
        char* arrArgv[] = {szXvfb, szFd, sz3, szNoTcp, szTcp, szScreen, sz0, szSize, nullptr};
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, arrArgv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char ch = 0;
        while (::read(fds[0], &ch, 1) == 1 && ch != '\n')
            m_strNumber.push_back(ch);
        ::close(fds[0]);
    }
    ~CDisplayToKill() { Kill(); }
    CDisplayToKill(const CDisplayToKill&) = delete;
    CDisplayToKill& operator=(const CDisplayToKill&) = delete;

    // ":N", empty when the server did not start.
    std::string Name() const { return m_strNumber.empty() ? std::string() : ":" + m_strNumber; }
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    std::string m_strNumber;
};

// DISPLAY for the programs and helpers this test starts, for a scope.
class CDisplayScope {
public:
    explicit CDisplayScope(const std::string& strDisplay)
    {
        if (const char* psz = std::getenv("DISPLAY"))
            m_strOld = psz;
        ::setenv("DISPLAY", strDisplay.c_str(), 1);
    }
    ~CDisplayScope() { ::setenv("DISPLAY", m_strOld.c_str(), 1); }
    CDisplayScope(const CDisplayScope&) = delete;
    CDisplayScope& operator=(const CDisplayScope&) = delete;

private:
    std::string m_strOld;
};

// The display dies in the middle of a send (the X server killed, as when
// the compositor crashes or the session ends under the program): the
// attempt does not depend on it. The whole package reaches the machine,
// the settle wait runs out, and only then does the program end, with the
// status of a sent update whose restart nobody could watch, having said so
// on standard error.
TEST_F(EndToEnd, DisplayThatDiesDuringTheSendLetsTheAttemptFinish)
{
    CDisplayToKill display;
    ASSERT_FALSE(display.Name().empty()) << "no X server of the test's own";
    const CDisplayScope scope(display.Name());
    ASSERT_NO_FATAL_FAILURE(MakeTestbed());
    CTempDir dir;
    const std::string strPackage = Package(1 << 20);
    const std::filesystem::path pathExe = WriteBeside(dir, strPackage);

    CMachineEnd machine(m_fdMachine, "KORVI V1.10 S");
    ASSERT_NO_FATAL_FAILURE(StartTransfer(pathExe, machine));
    const std::size_t cbAtKill = machine.Received().size();
    ASSERT_LT(cbAtKill, 2u + strPackage.size()) << "the transfer ended before the display could be killed";
    display.Kill();
    const auto tpKill = std::chrono::steady_clock::now();

    const int nStatus = m_pProgram->WaitStatus(60s);
    ASSERT_NE(nStatus, -1) << "still running 60 s after the display died; stderr: " << m_pProgram->Err();
    const auto msAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tpKill);
    const std::string strReceived = machine.Received();
    EXPECT_EQ(strReceived.size(), 2 + strPackage.size()) << cbAtKill << " bytes on the machine when the display died";
    EXPECT_TRUE(strReceived == "FG" + strPackage) << "the package arrived changed";
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "status " << nStatus;
    // The settle wait ran before the end (its last bytes may have left
    // just before the display died).
    EXPECT_GE(msAfter.count(), E2E_SETTLE_MS - 1000) << "ended " << msAfter.count() << " ms after the display died";
    EXPECT_NE(m_pProgram->Err().find("the attempt is finished first"), std::string::npos) << m_pProgram->Err();
    std::printf("display killed at %zu bytes on the machine; the program ended %lld ms later with %zu bytes there, "
                "wait status %d; its standard error:\n%s",
                cbAtKill, static_cast<long long>(msAfter.count()), strReceived.size(), nStatus,
                m_pProgram->Err().c_str());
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
void PrintTo(const SIGNAL_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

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
        ASSERT_EQ(kill(m_pProgram->Pid(), c.nSignal), 0);
        const int nStatus = m_pProgram->WaitStatus(5s);
        ASSERT_NE(nStatus, -1) << "still running 5 s after the request";
        EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == c.nSignal) << "status " << nStatus;
        EXPECT_EQ(machine.Received(), "FG");
        return;
    }

    ASSERT_NO_FATAL_FAILURE(StartTransfer(pathExe, machine));
    const std::size_t cbAtSignal = machine.Received().size();
    ASSERT_GE(cbAtSignal, 2u + 64 * 1024) << "the transfer did not start";
    ASSERT_LT(cbAtSignal, 2u + strPackage.size()) << "the transfer ended before the signal could be sent";
    ASSERT_EQ(kill(m_pProgram->Pid(), c.nSignal), 0);
    const auto tpSignal = std::chrono::steady_clock::now();

    const int nStatus = m_pProgram->WaitStatus(60s);
    ASSERT_NE(nStatus, -1) << "still running 60 s after the request; stderr: " << m_pProgram->Err();
    const auto msAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tpSignal);
    const std::string strReceived = machine.Received();
    EXPECT_EQ(strReceived.size(), 2 + strPackage.size())
        << "bytes on the machine; " << cbAtSignal << " when the signal was sent";
    EXPECT_TRUE(strReceived == "FG" + strPackage) << "the package arrived changed";
    EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == c.nSignal) << "status " << nStatus;
    // The settle wait ran before the end (its last bytes may have left
    // just before the request).
    EXPECT_GE(msAfter.count(), E2E_SETTLE_MS - 1000) << "ended " << msAfter.count() << " ms after the request";
    EXPECT_NE(m_pProgram->Err().find("termination requested"), std::string::npos) << m_pProgram->Err();
    std::printf("signal %d at %zu bytes on the machine; the program ended %lld ms later with %zu bytes there; "
                "its standard error:\n%s",
                c.nSignal, cbAtSignal, static_cast<long long>(msAfter.count()), strReceived.size(),
                m_pProgram->Err().c_str());
}

const SIGNAL_CASE SIGNAL_CASES[] = {
    {"SigtermDuringTransfer", SIGTERM, true},
    {"SighupDuringTransfer", SIGHUP, true},
    {"SigintBeforeTransfer", SIGINT, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndSignal, testing::ValuesIn(SIGNAL_CASES),
                         [](const testing::TestParamInfo<SIGNAL_CASE>& param) {
                             return std::string(param.param.pszName);
                         });

}  // namespace
