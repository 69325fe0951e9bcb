// What a signal does to a channel write on Linux. usblp returns EINTR when
// a signal comes while it waits for the device and leaves that piece's
// transfer running, so the machine may have the bytes: the fake below (this
// program links with --wrap=write) hands a write's bytes on and then
// reports EINTR, as usblp does. It also notes the signal mask each write
// is made with.

#include "device/Device.h"

#include "tests/support/SimMachine.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct SWriteFake {
    // The writes of this thread are counted and noted.
    bool bOn = false;
    // The write (counted from 1) that is interrupted after its bytes went.
    int nInterrupt = 0;
    int nWrites = 0;
    sigset_t maskSeen{};
};

thread_local SWriteFake t_fake;

}  // namespace

extern "C" ssize_t __real_write(int fd, const void* pData, size_t cb);
extern "C" ssize_t __wrap_write(int fd, const void* pData, size_t cb)
{
    if (!t_fake.bOn) {
        return __real_write(fd, pData, cb);
    }
    ++t_fake.nWrites;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &t_fake.maskSeen);
    const ssize_t n = __real_write(fd, pData, cb);
    if (t_fake.nWrites == t_fake.nInterrupt && n > 0) {
        errno = EINTR;
        return -1;
    }
    return n;
}

namespace {

class WriteInterrupt : public testing::Test {
protected:
    void TearDown() override { t_fake = SWriteFake{}; }
};

// The piece went out once and the write failed: it is never offered again,
// whether the interrupt came on the first part of a piece or on its tail.
TEST_F(WriteInterrupt, InterruptedWriteFailsAndIsNotRepeated)
{
    for (const int nInterrupt : {1, 2}) {
        SCOPED_TRACE(nInterrupt);
        CSimMachine machine;
        CUsbChannel device;
        ASSERT_TRUE(device.Open(machine.NodePath().c_str()));
        const std::vector<std::uint8_t> piece(2048, 0x6B);
        t_fake = SWriteFake{};
        t_fake.bOn = true;
        t_fake.nInterrupt = nInterrupt;
        EXPECT_FALSE(device.Write(piece.data(), 2048)) << "an interrupted write was reported done";
        t_fake.bOn = false;
        device.Close();
        ASSERT_TRUE(machine.WaitForConnected(false, 5s));
        // 2047 bytes, then the one-byte tail unless the first part failed.
        const std::vector<std::uint32_t> arrExpected =
            nInterrupt == 1 ? std::vector<std::uint32_t>{2047} : std::vector<std::uint32_t>{2047, 1};
        EXPECT_EQ(machine.WriteSizes(), arrExpected);
    }
}

// While it writes, the thread leaves the process's signals to other
// threads, keeps the stall alarm (and the faults a write could raise), and
// it has its own mask back afterwards.
TEST_F(WriteInterrupt, WriteIsMadeWithTheProcessSignalsBlocked)
{
    CSimMachine machine;
    CUsbChannel device;
    ASSERT_TRUE(device.Open(machine.NodePath().c_str()));
    sigset_t maskBefore;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &maskBefore), 0);
    t_fake.bOn = true;
    ASSERT_TRUE(device.Write("FG", 2));
    t_fake.bOn = false;
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGCHLD, SIGUSR1, SIGWINCH}) {
        EXPECT_EQ(::sigismember(&t_fake.maskSeen, nSignal), 1) << "signal " << nSignal << " not blocked";
    }
    for (const int nSignal : {SIGRTMIN + 4, SIGSEGV, SIGBUS}) {
        EXPECT_EQ(::sigismember(&t_fake.maskSeen, nSignal), 0) << "signal " << nSignal << " blocked";
    }
    sigset_t maskAfter;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &maskAfter), 0);
    for (int nSignal = 1; nSignal < SIGRTMAX; ++nSignal) {
        EXPECT_EQ(::sigismember(&maskAfter, nSignal), ::sigismember(&maskBefore, nSignal)) << "signal " << nSignal;
    }
}

// A thread that blocks every signal still has its stalled write ended by
// the bound.
TEST_F(WriteInterrupt, StallAlarmReachesAThreadThatBlocksAllSignals)
{
    constexpr std::chrono::milliseconds BOUND{400};
    const CTunableScope bound(g_WriteStallTimeout, static_cast<std::uint32_t>(BOUND.count()));
    SSimScenario scenario;
    scenario.nStallAfterBytes = 0;
    auto pMachine = std::make_unique<CSimMachine>(scenario);
    const std::wstring strNode = pMachine->NodePath();
    auto result = std::async(std::launch::async, [&strNode] {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
        CUsbChannel device;
        if (!device.Open(strNode.c_str())) {
            return false;
        }
        const std::vector<std::uint8_t> piece(2048, 0x11);
        for (int i = 0; i < 256; ++i) {
            if (!device.Write(piece.data(), 2048)) {
                return true;
            }
        }
        return false;
    });
    const bool bEnded = result.wait_for(BOUND + 3000ms) == std::future_status::ready;
    EXPECT_TRUE(bEnded) << "the stalled write outlived its bound";
    // Gone, the machine ends a write that is still blocked.
    pMachine.reset();
    EXPECT_TRUE(result.get());
}

}  // namespace
