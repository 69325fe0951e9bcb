#include "update/Transfer.h"

#include "base/TextBuffer.h"
#include "device/ErrorMessage.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"
#include "update/VersionCheck.h"
#include "update/UpdateMessages.h"
#include "base/linux/Utf8.h"
#include "device/Device.h"
#include "tests/support/linux/Pty.h"

#include "device/linux/DeviceNode.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
std::atomic<bool> g_bNoEventfd{false};
}  // namespace

// The reads of one file (by its inode) on this thread are counted; before
// the second, onSecond runs: a change in the middle of the package's read.
struct SReadHook {
    ino_t nInode = 0;
    int nReads = 0;
    std::function<void()> onSecond;
};
thread_local SReadHook t_readHook;

extern "C" ssize_t __real_read(int fd, void* pBuffer, size_t cb);
extern "C" ssize_t __wrap_read(int fd, void* pBuffer, size_t cb)
{
    struct stat st {};
    if (t_readHook.nInode != 0 && ::fstat(fd, &st) == 0 && st.st_ino == t_readHook.nInode && ++t_readHook.nReads == 2 &&
        t_readHook.onSecond) {
        t_readHook.onSecond();
    }
    return __real_read(fd, pBuffer, cb);
}

// Every eventfd of this program fails while g_bNoEventfd is set.
extern "C" int __real_eventfd(unsigned int nInitial, int nFlags);
extern "C" int __wrap_eventfd(unsigned int nInitial, int nFlags)
{
    if (g_bNoEventfd) {
        errno = EMFILE;
        return -1;
    }
    return __real_eventfd(nInitial, nFlags);
}

namespace {

// A read error after the open: /proc/self/mem opens, but reading its
// first page fails.
TEST(TransferLinux, ReadErrorOfThePackage)
{
    CSimMachine machine;
    try {
        SendFileToDevice(machine.NodePath().c_str(), L"/proc/self/mem");
        ADD_FAILURE() << "no message raised";
    } catch (const CErrorMessage& error) {
        EXPECT_STREQ(error.Text(), L"[ERROR] Failed to read file.\n");
    }
    EXPECT_EQ(machine.ByteCount(), 0u);
    EXPECT_TRUE(machine.WaitForConnected(false, std::chrono::seconds(5)));

    machine.Plug();
    CAppState app;
    ASSERT_TRUE(JoinText(app.m_szFirmwareFile, {L"/proc/self/mem"}));
    CDebugCapture capture;
    EXPECT_EQ(SendFirmwareProc(app), 0);
    EXPECT_EQ(capture.Text(), std::wstring(L"[ERROR] Failed to read file.\n") + MSG_PACKAGE_NOT_SENT);
    EXPECT_EQ(machine.ByteCount(), 0u);
}

// A file whose reads give more than its size when it was opened (a /proc
// file is a regular file of size 0 that still gives bytes) is no single
// state of a package: nothing is sent.
TEST(TransferLinux, MoreBytesThanTheSizeAtOpenIsAChangedPackage)
{
    CSimMachine machine;
    try {
        SendFileToDevice(machine.NodePath().c_str(), L"/proc/self/status");
        ADD_FAILURE() << "no message raised";
    } catch (const CErrorMessage& error) {
        EXPECT_STREQ(error.Text(), L"[ERROR] The package changed while it was read.\n");
    }
    EXPECT_TRUE(machine.WaitForConnected(false, std::chrono::seconds(5)));
    EXPECT_EQ(machine.ByteCount(), 0u);
}

// The package is rewritten in place (same size, new bytes) between two
// parts of its read: the copy would hold old and new bytes, and only its
// times tell. Nothing is sent.
TEST(TransferLinux, PackageRewrittenWhileReadIsAChangedPackage)
{
    CTempDir dir;
    const std::size_t cb = (2u << 20) + 1;
    const auto path = dir.WriteFile("KORVI_Ver1.30.bin", std::string(cb, 'O'));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    CSimMachine machine;
    t_readHook = SReadHook{st.st_ino, 0, [&path, cb] {
                               std::ofstream file(path, std::ios::binary | std::ios::in | std::ios::out);
                               file << std::string(cb, 'N');
                           }};
    std::wstring strMessage;
    try {
        SendFileToDevice(machine.NodePath().c_str(), path.wstring().c_str());
    } catch (const CErrorMessage& error) {
        strMessage = error.Text();
    }
    const int nReads = t_readHook.nReads;
    t_readHook = SReadHook{};
    EXPECT_GE(nReads, 2) << "the package was read in one part";
    EXPECT_EQ(strMessage, L"[ERROR] The package changed while it was read.\n");
    EXPECT_TRUE(machine.WaitForConnected(false, std::chrono::seconds(5)));
    EXPECT_EQ(machine.ByteCount(), 0u);
}

// No exception leaves the update operations the wizard calls: when the
// system has no descriptor left for the channel's event (as this program's
// eventfd says, linked with --wrap=eventfd), the operation reports a
// failure with the channel's own line.
struct SNoEventfdCase {
    const char* pszName;
    // Runs the operation: true when it reported a failure.
    bool (*pfnFails)(CAppState& app);
};

void PrintTo(const SNoEventfdCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class NoEventfd : public testing::TestWithParam<SNoEventfdCase> {};

TEST_P(NoEventfd, OperationReportsTheChannelFailure)
{
    CTempDir dir;
    CAppState app;
    ASSERT_TRUE(JoinText(app.m_szFirmwareFile, {dir.WriteFile("KORVI_Ver1.30.bin", "data").wstring()}));
    ASSERT_TRUE(JoinText(CAppState::Get().m_szFirmwareVer, {L"V1.30"}));
    CSimMachine machine;
    machine.Plug();
    CDebugCapture capture;
    bool bFailed = false;
    bool bEscaped = false;
    g_bNoEventfd = true;
    try {
        bFailed = GetParam().pfnFails(app);
    } catch (...) {
        bEscaped = true;
    }
    g_bNoEventfd = false;
    EXPECT_FALSE(bEscaped) << "an exception left the operation";
    EXPECT_TRUE(bFailed);
    EXPECT_EQ(capture.Text(), L"[ERROR] Failed to create the USB channel's signals.\n");
    EXPECT_EQ(machine.ByteCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, NoEventfd,
                         testing::Values(SNoEventfdCase{"transfer_worker",
                                                        [](CAppState& app) { return SendFirmwareProc(app) == 0; }},
                                         SNoEventfdCase{"version_check", [](CAppState&) {
                                                            int nError = 0;
                                                            return CheckDeviceVersion(&nError) == 0 && nError == 1;
                                                        }}));

// Without a machine the package is never opened.
TEST(TransferLinux, NoMachineLeavesThePackageUnopened)
{
    CTempDir dir;
    const auto path = dir.WriteFile("KORVI_Ver1.30.bin", "data");
    const int fdNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fdNotify, 0);
    ASSERT_GE(::inotify_add_watch(fdNotify, path.c_str(), IN_OPEN), 0);
    CSimMachine nothingPlugged;
    CAppState app;
    ASSERT_TRUE(JoinText(app.m_szFirmwareFile, {path.wstring()}));
    EXPECT_EQ(SendFirmwareProc(app), 0);
    alignas(inotify_event) char buffer[4096];
    EXPECT_LT(::read(fdNotify, buffer, sizeof buffer), 0) << "the package was opened";
    // The watch does see an open.
    {
        std::FILE* pFile = std::fopen(path.c_str(), "rb");
        ASSERT_NE(pFile, nullptr);
        std::fclose(pFile);
    }
    EXPECT_GT(::read(fdNotify, buffer, sizeof buffer), 0);
    ::close(fdNotify);
}

// What a stalled machine hides: a host connects as the channel does and
// sends the transfer's 2047 + 1 byte writes without blocking until the
// socket takes no more after the machine has done all it will. What the
// host sent beyond what the machine took is the hidden window.
class HiddenWindowLinux : public testing::TestWithParam<std::size_t> {};

TEST_P(HiddenWindowLinux, StalledMachineHidesAtMostTheDocumentedBytes)
{
    const std::size_t nStall = GetParam();
    SSimScenario scenario;
    scenario.nStallAfterBytes = nStall;
    CSimMachine machine(scenario);
    const int fd = OpenDeviceNode(machine.NodePath());
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<std::uint8_t> bytes(2047, 0x5A);
    std::size_t cbSent = 0;
    bool bFull = false;
    for (int i = 0; i < 256 && !bFull;) {
        const std::size_t cb = i % 2 == 0 ? 2047 : 1;
        if (::send(fd, bytes.data(), cb, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(cb)) {
            cbSent += cb;
            ++i;
            continue;
        }
        ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
        // Full for now: the machine may still read, or has stopped.
        if (machine.ByteCount() >= nStall && machine.WaitForConnected(true, 5s)) {
            bFull = ::send(fd, bytes.data(), cb, MSG_DONTWAIT | MSG_NOSIGNAL) < 0;
            if (!bFull) {
                cbSent += cb;
                ++i;
            }
            continue;
        }
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, 20);
    }
    ASSERT_TRUE(bFull) << "the machine never stopped reading";
    EXPECT_EQ(machine.ByteCount(), nStall);
    // A write the machine reads only part of may complete or not.
    const std::size_t cbHidden = cbSent > nStall ? cbSent - nStall : 0;
    RecordProperty("hidden_bytes", static_cast<int>(cbHidden));
    std::printf("stall after %zu: %zu bytes sent, %zu hidden\n", nStall, cbSent, cbHidden);
    EXPECT_LE(cbHidden, SIM_HIDDEN_BYTES);
    // Still connected; the host's going is seen although nothing is read.
    EXPECT_TRUE(machine.WaitForConnected(true, 5s));
    ::close(fd);
    EXPECT_TRUE(machine.WaitForConnected(false, 5s));
}

// Before the first byte, at a write's end, and inside a write.
INSTANTIATE_TEST_SUITE_P(StallAfter, HiddenWindowLinux, testing::Values(0u, 2048u, 3000u));

// A machine that keeps taking a little, each piece well within its bound,
// but so slowly that the stream would take far longer than any machine
// needs: the attempt ends at its total bound, which the package's size
// sets. (After 8 s the machine takes everything, so that a stream without
// a total bound ends too.)
TEST(TransferLinux, TricklingMachineEndsAtTheStreamsTotalBound)
{
    const CTunableScope base(g_StreamTimeBase, 300);
    const CTunableScope perMiB(g_StreamTimePerMiB, 1000);
    const CPty pty;
    ASSERT_FALSE(pty.SlavePath().empty());
    CUsbChannel device;
    ASSERT_TRUE(device.Open(WidenUtf8(pty.SlavePath()).c_str()));
    const std::vector<std::uint8_t> arrPackage(256 * 1024, 0x5A);
    const auto msBound = StreamTimeBound(arrPackage.size());
    EXPECT_EQ(msBound, 300ms + 250ms);
    std::atomic<bool> bStop{false};
    std::thread machine([&] {
        const auto tpStart = std::chrono::steady_clock::now();
        std::vector<char> buffer(65536);
        while (!bStop) {
            pollfd pfd{pty.Master(), POLLIN, 0};
            if (::poll(&pfd, 1, 10) == 1) {
                const bool bTrickle = std::chrono::steady_clock::now() - tpStart < 8s;
                ::read(pty.Master(), buffer.data(), bTrickle ? 64 : buffer.size());
                if (bTrickle)
                    std::this_thread::sleep_for(10ms);
            }
        }
    });
    const auto tpStart = std::chrono::steady_clock::now();
    bool bFailed = false;
    try {
        SendPackage(device, arrPackage);
    } catch (const CErrorMessage& error) {
        bFailed = true;
        EXPECT_STREQ(error.Text(), MSG_STREAM_TOO_SLOW);
    }
    const auto took = std::chrono::steady_clock::now() - tpStart;
    bStop = true;
    machine.join();
    EXPECT_TRUE(bFailed) << "the stream ran on past its bound";
    EXPECT_GE(took, msBound - 50ms);
    EXPECT_LT(took, msBound + 1000ms);
}

}  // namespace
