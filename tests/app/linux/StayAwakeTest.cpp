// CStayAwake on Linux: the logind inhibitor lock over the system bus and
// the desktop portal's inhibitor over the session bus. The bus is a
// private dbus-daemon, named to the program as both; a stand-in for
// org.freedesktop.login1 on it answers Inhibit with one end of a pipe and
// keeps the other, whose hang-up says that the lock is gone, and a
// stand-in for the portal answers Inhibit with a request object whose
// Close ends it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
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
#include <filesystem>
#include <fstream>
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

// The desktop portal's Inhibit and the Close of the request it made.
class CPortalStandIn : public QDBusVirtualObject {
public:
    static constexpr const char* REQUEST_PATH = "/org/freedesktop/portal/desktop/request/1_1/quelt";
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& connection) override
    {
        std::lock_guard lock(m_mutex);
        if (msg.path() == QLatin1String("/org/freedesktop/portal/desktop") &&
            msg.interface() == QLatin1String("org.freedesktop.portal.Inhibit") &&
            msg.member() == QLatin1String("Inhibit")) {
            const QList<QVariant> listArgs = msg.arguments();
            m_nInhibits++;
            if (listArgs.size() == 3) {
                m_strWindow = listArgs[0].toString();
                m_nFlags = listArgs[1].toUInt();
                m_mapOptions = qdbus_cast<QVariantMap>(listArgs[2]);
            }
            m_bHeld = true;
            connection.send(msg.createReply(QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(REQUEST_PATH)))));
            return true;
        }
        if (msg.path() == QLatin1String(REQUEST_PATH) &&
            msg.interface() == QLatin1String("org.freedesktop.portal.Request") &&
            msg.member() == QLatin1String("Close")) {
            m_bHeld = false;
            connection.send(msg.createReply());
            return true;
        }
        return false;
    }
    int Inhibits()
    {
        std::lock_guard lock(m_mutex);
        return m_nInhibits;
    }
    bool Held()
    {
        std::lock_guard lock(m_mutex);
        return m_bHeld;
    }
    unsigned Flags()
    {
        std::lock_guard lock(m_mutex);
        return m_nFlags;
    }
    QVariantMap Options()
    {
        std::lock_guard lock(m_mutex);
        return m_mapOptions;
    }

private:
    std::mutex m_mutex;
    int m_nInhibits = 0;
    bool m_bHeld = false;
    QString m_strWindow;
    unsigned m_nFlags = 0;
    QVariantMap m_mapOptions;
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
        // A bus that starts no service of its own: only the stand-ins
        // answer, whatever this computer has installed.
        m_strConfig =
            (std::filesystem::temp_directory_path() / ("quelt-bus-" + std::to_string(::getpid()) + ".conf")).string();
        std::ofstream(m_strConfig) << "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                                      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        std::string strConfigArg = "--config-file=" + m_strConfig;
        char szDaemon[] = "dbus-daemon", szNoFork[] = "--nofork", szPrint[] = "--print-address=3";
        char* arrArgv[] = {szDaemon, strConfigArg.data(), szNoFork, szPrint, nullptr};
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
        ::setenv("DBUS_SESSION_BUS_ADDRESS", strAddress.c_str(), 1);
        m_strAddress = QString::fromStdString(strAddress);
    }
    void TearDown() override
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::filesystem::remove(m_strConfig);
    }
    QString m_strAddress;

private:
    pid_t m_pid = -1;
    std::string m_strConfig;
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
    // The portal, on a connection and a thread of its own too.
    void StartPortal()
    {
        m_pPortalThread = std::make_unique<QThread>();
        m_pPortalThread->start();
        m_pPortal = std::make_unique<CPortalStandIn>();
        QDBusConnection connection = QDBusConnection::connectToBus(g_pBus->m_strAddress, QStringLiteral("portal"));
        ASSERT_TRUE(connection.isConnected());
        // Registered before it moves: the registration gives it a child,
        // which moves with it.
        ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_pPortal.get(),
                                                     QDBusConnection::SubPath));
        m_pPortal->moveToThread(m_pPortalThread.get());
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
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
        if (m_pPortal) {
            QDBusConnection connection(QStringLiteral("portal"));
            connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                        QDBusConnection::UnregisterTree);
            QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        }
        if (m_pPortalThread) {
            m_pPortalThread->quit();
            m_pPortalThread->wait();
        }
        m_pPortal.reset();
    }

    static QCoreApplication* s_pApp;
    std::unique_ptr<QThread> m_pThread;
    std::unique_ptr<CLogindStandIn> m_pStandIn;
    std::unique_ptr<QThread> m_pPortalThread;
    std::unique_ptr<CPortalStandIn> m_pPortal;
};
QCoreApplication* StayAwake::s_pApp = nullptr;

// The lock asks for sleep and shutdown in block mode, is held exactly as
// long as the object lives, and nothing is said on the debugger output.
TEST_F(StayAwake, HoldsALogindBlockLockForItsLifetime)
{
    ASSERT_NO_FATAL_FAILURE(StartStandIn());
    ASSERT_NO_FATAL_FAILURE(StartPortal());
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
    ASSERT_NO_FATAL_FAILURE(StartPortal());
    CDebugCapture capture;
    {
        CStayAwake hold(0);
        EXPECT_FALSE(hold.IsHeld());
        EXPECT_TRUE(m_pPortal->Held());
    }
    const std::wstring strText = capture.Text();
    EXPECT_NE(strText.find(L"logind"), std::wstring::npos) << testing::PrintToString(strText);
    EXPECT_EQ(strText.find(L"portal"), std::wstring::npos) << testing::PrintToString(strText);
}

// The session is asked not to log out, switch users or suspend while the
// object lives (the desktop portal, which a logout from the desktop goes
// through, unlike logind's lock), with a reason; the request is closed
// when the object goes.
TEST_F(StayAwake, AsksThePortalNotToEndTheSessionForItsLifetime)
{
    ASSERT_NO_FATAL_FAILURE(StartStandIn());
    ASSERT_NO_FATAL_FAILURE(StartPortal());
    {
        CStayAwake hold(0);
        ASSERT_EQ(m_pPortal->Inhibits(), 1);
        EXPECT_EQ(m_pPortal->Flags(), 1u | 2u | 4u);  // logout, user switch, suspend
        EXPECT_FALSE(m_pPortal->Options().value(QStringLiteral("reason")).toString().isEmpty());
        EXPECT_TRUE(m_pPortal->Held());
    }
    EXPECT_FALSE(m_pPortal->Held()) << "the request was not closed";
}

// A session without the portal: a debugger line, and logind's lock all the
// same.
TEST_F(StayAwake, WithoutThePortalSaysSoAndKeepsTheLogindLock)
{
    ASSERT_NO_FATAL_FAILURE(StartStandIn());
    CDebugCapture capture;
    {
        CStayAwake hold(0);
        EXPECT_TRUE(hold.IsHeld());
    }
    const std::wstring strText = capture.Text();
    EXPECT_NE(strText.find(L"No desktop portal inhibitor (org.freedesktop.DBus.Error.ServiceUnknown)"),
              std::wstring::npos)
        << testing::PrintToString(strText);
}

}  // namespace
