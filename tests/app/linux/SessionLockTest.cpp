// The one-copy rule on Linux, in-process: the first lock listens on the
// user's socket in the abstract namespace, a second lock finds it taken
// and its call brings the first one's handler, with the second's activation
// token; a name held by another user's program does not stop the program.
// The test runs in a network namespace of its own (the abstract names'
// namespace), so no other copy on this computer counts.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/AppPlatform.h"
#include "tests/support/DebugCapture.h"

namespace {

int g_nCalls = 0;
std::string g_strToken;

void OnEnd(int) {}
void OnToFront()
{
    ++g_nCalls;
    const char* psz = std::getenv("XDG_ACTIVATION_TOKEN");
    g_strToken = psz != nullptr ? psz : "(none)";
}

class SessionLock : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As root a network namespace alone; otherwise inside a user
        // namespace of its own.
        s_bIsolated = ::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
        static int argc = 1;
        static char szName[] = "test_app_sessionlock";
        static char* argv[] = {szName, nullptr};
        s_pApp = new QCoreApplication(argc, argv);
        WatchProcessRequests({&OnEnd, &OnToFront});
    }
    void SetUp() override
    {
        if (!s_bIsolated)
            GTEST_SKIP() << "no network namespace of the test's own";
        g_nCalls = 0;
        g_strToken.clear();
    }
    // Runs the event loop until the handler was called, at most 5 s.
    static bool WaitForCall()
    {
        QElapsedTimer timer;
        timer.start();
        while (g_nCalls == 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return g_nCalls != 0;
    }

    static QCoreApplication* s_pApp;
    static bool s_bIsolated;
};
QCoreApplication* SessionLock::s_pApp = nullptr;
bool SessionLock::s_bIsolated = false;

// No runtime folder, no file: the rule holds all the same, and the call
// carries the second copy's activation token (or none).
TEST_F(SessionLock, SecondCopyCallsTheFirstWithItsActivationToken)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    for (const char* pszToken : {"quelt-test-token_42", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(pszToken != nullptr ? pszToken : "no token");
        g_nCalls = 0;
        CDebugCapture capture;
        const CSessionLock first;
        ASSERT_TRUE(first.IsFirst());
        {
            const CSessionLock second;
            ASSERT_FALSE(second.IsFirst());
            if (pszToken != nullptr)
                ::setenv("XDG_ACTIVATION_TOKEN", pszToken, 1);
            second.CallOtherCopy();
            ::unsetenv("XDG_ACTIVATION_TOKEN");
        }
        ASSERT_TRUE(WaitForCall()) << "the first copy was not called";
        EXPECT_EQ(g_nCalls, 1);
        EXPECT_EQ(g_strToken, pszToken != nullptr ? pszToken : "(none)");
        // The token is the call's only.
        EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
        EXPECT_EQ(capture.Text(), L"");
    }
    // The name went with its holder.
    const CSessionLock again;
    EXPECT_TRUE(again.IsFirst());
}

// Another user's program that holds the name is not taken for the first
// copy: this one runs, says so, and calls nobody.
TEST_F(SessionLock, NameHeldByAnotherUserDoesNotStopTheProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a program as another user";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        // This user's name, held by "nobody".
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string strName = "quelt.session." + std::to_string(::getuid());
        std::memcpy(addr.sun_path + 1, strName.data(), strName.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto cb = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + strName.size());
        const bool bOk = ::setresuid(65534, 65534, 65534) == 0 &&
                         ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), cb) == 0 && ::listen(fd, 4) == 0;
        const char ch = bOk ? '1' : '0';
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &ch, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(fds[1]);
    char ch = 0;
    ASSERT_EQ(::read(fds[0], &ch, 1), 1);
    ::close(fds[0]);
    ASSERT_EQ(ch, '1') << "the other user could not take the name";
    CDebugCapture capture;
    {
        const CSessionLock lock;
        EXPECT_TRUE(lock.IsFirst());
        lock.CallOtherCopy();
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_NE(capture.Text().find(L"not this user's copy"), std::wstring::npos)
        << testing::PrintToString(capture.Text());
}

}  // namespace
