// CStayAwake on Linux: the logind inhibitor lock over the system bus. The
// bus is a private dbus-daemon, named to the program as the system bus;
// a stand-in for org.freedesktop.login1 on it answers Inhibit with one end
// of a pipe and keeps the other, whose hang-up says that the lock is gone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/AppPlatform.h"
#include "tests/support/DebugCapture.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The stand-in's record of the calls it answered.
struct SInhibitCall {
    QStringList listArgs;
    int fdHeld = -1;  // the stand-in's end of the lock's pipe
};

class CLogindStandIn : public QDBusVirtualObject {
public:
    ~CLogindStandIn() override
    {
        if (m_call.fdHeld >= 0)
            ::close(m_call.fdHeld);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& connection) override
    {
        if (msg.interface() != QLatin1String("org.freedesktop.login1.Manager") ||
            msg.member() != QLatin1String("Inhibit"))
            return false;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        std::lock_guard lock(m_mutex);
        if (m_call.fdHeld >= 0)
            ::close(m_call.fdHeld);
        m_call.listArgs.clear();
        for (const QVariant& v : msg.arguments())
            m_call.listArgs << v.toString();
        m_call.fdHeld = fds[0];
        ++m_nCalls;
        // The reply holds its own copy of the caller's end.
        const QDBusUnixFileDescriptor fdCaller(fds[1]);
        ::close(fds[1]);
        connection.send(msg.createReply(QVariant::fromValue(fdCaller)));
        return true;
    }
    int Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_nCalls;
    }
    QStringList Args()
    {
        std::lock_guard lock(m_mutex);
        return m_call.listArgs;
    }
    // Whether the caller still holds its end: the pipe has not hung up.
    bool Held()
    {
        std::lock_guard lock(m_mutex);
        pollfd pfd{m_call.fdHeld, POLLIN, 0};
        return m_call.fdHeld >= 0 && ::poll(&pfd, 1, 0) == 0;
    }

private:
    std::mutex m_mutex;
    SInhibitCall m_call;
    int m_nCalls = 0;
};

// A private message bus for the whole program, named as the system bus
// before Qt first reaches for it.
class CPrivateBus : public testing::Environment {
public:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        char szDaemon[] = "dbus-daemon", szSession[] = "--session", szNoFork[] = "--nofork",
             szPrint[] = "--print-address=3";
        char* arrArgv[] = {szDaemon, szSession, szNoFork, szPrint, nullptr};
        ASSERT_EQ(posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, arrArgv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string strAddress;
        char ch = 0;
        while (::read(fds[0], &ch, 1) == 1 && ch != '\n')
            strAddress.push_back(ch);
        ::close(fds[0]);
        ASSERT_FALSE(strAddress.empty()) << "dbus-daemon gave no address";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", strAddress.c_str(), 1);
        m_strAddress = QString::fromStdString(strAddress);
    }
    void TearDown() override
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    QString m_strAddress;

private:
    pid_t m_pid = -1;
};
CPrivateBus* const g_pBus = static_cast<CPrivateBus*>(testing::AddGlobalTestEnvironment(new CPrivateBus));

class StayAwake : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char szName[] = "test_app_stayawake";
        static char* argv[] = {szName, nullptr};
        s_pApp = new QCoreApplication(argc, argv);
    }

    // The stand-in, on a connection and a thread of its own: the program's
    // call blocks the main thread until the answer.
    void StartStandIn()
    {
        m_pThread = std::make_unique<QThread>();
        m_pThread->start();
        m_pStandIn = std::make_unique<CLogindStandIn>();
        m_pStandIn->moveToThread(m_pThread.get());
        QDBusConnection connection = QDBusConnection::connectToBus(g_pBus->m_strAddress, QStringLiteral("standin"));
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), m_pStandIn.get()));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    void TearDown() override
    {
        if (m_pStandIn) {
            QDBusConnection connection(QStringLiteral("standin"));
            connection.unregisterService(QStringLiteral("org.freedesktop.login1"));
            connection.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
            QDBusConnection::disconnectFromBus(QStringLiteral("standin"));
        }
        if (m_pThread) {
            m_pThread->quit();
            m_pThread->wait();
        }
        m_pStandIn.reset();
    }

    static QCoreApplication* s_pApp;
    std::unique_ptr<QThread> m_pThread;
    std::unique_ptr<CLogindStandIn> m_pStandIn;
};
QCoreApplication* StayAwake::s_pApp = nullptr;

// The lock asks for sleep and shutdown in block mode, is held exactly as
// long as the object lives, and nothing is said on the debugger output.
TEST_F(StayAwake, HoldsALogindBlockLockForItsLifetime)
{
    ASSERT_NO_FATAL_FAILURE(StartStandIn());
    CDebugCapture capture;
    {
        CStayAwake hold(0);
        EXPECT_TRUE(hold.IsHeld());
        ASSERT_EQ(m_pStandIn->Calls(), 1);
        const QStringList listArgs = m_pStandIn->Args();
        ASSERT_EQ(listArgs.size(), 4);
        EXPECT_EQ(listArgs[0], QStringLiteral("sleep:shutdown"));
        EXPECT_FALSE(listArgs[1].isEmpty());  // who
        EXPECT_FALSE(listArgs[2].isEmpty());  // why
        EXPECT_EQ(listArgs[3], QStringLiteral("block"));
        EXPECT_TRUE(m_pStandIn->Held());
    }
    bool bReleased = false;
    for (int i = 0; i < 250 && !(bReleased = !m_pStandIn->Held()); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(bReleased) << "the lock outlived its holder";
    EXPECT_EQ(capture.Text(), L"");
}

// A bus without logind: no lock, a debugger line, and the program goes on.
TEST_F(StayAwake, WithoutLogindSaysSoAndGoesOn)
{
    CDebugCapture capture;
    {
        CStayAwake hold(0);
        EXPECT_FALSE(hold.IsHeld());
    }
    const std::wstring strText = capture.Text();
    EXPECT_NE(strText.find(L"logind"), std::wstring::npos) << testing::PrintToString(strText);
}

}  // namespace
