// The write bound: a platform write that the machine does not take ends
// within g_WriteStallTimeout plus a margin, over the real transport of
// the simulated machine; writes that the machine takes are never cut,
// however long the whole stream takes.

#include "device/Device.h"

#include "tests/support/SimMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds BOUND{400};
// Scheduling, sanitizers and Wine's timers.
constexpr std::chrono::milliseconds MARGIN{2500};

// Writes 2048-byte pieces until the machine refuses one (at most 256):
// whether it did.
bool WriteUntilRefused(CUsbChannel& device, std::uint8_t bFill)
{
    const std::vector<std::uint8_t> piece(2048, bFill);
    for (int i = 0; i < 256; ++i) {
        if (!device.Write(piece.data(), 2048))
            return true;
    }
    return false;
}

class WriteStall : public testing::Test {
protected:
    CTunableScope m_bound{g_WriteStallTimeout, static_cast<std::uint32_t>(BOUND.count())};
};

TEST(WriteStallDefault, BoundIsThirtySeconds)
{
    EXPECT_EQ(g_WriteStallTimeout.Real(), 30000u);
    EXPECT_EQ(g_WriteStallTimeout.Get(), g_WriteStallTimeout.Real());
}

struct SStallCase {
    std::size_t nStallAfter;
};

void PrintTo(const SStallCase& c, std::ostream* os)
{
    *os << "stall_after_" << c.nStallAfter;
}

class StalledChannel : public WriteStall, public testing::WithParamInterface<SStallCase> {};

// The transfer's writes (2047 bytes, then 1) until one fails: the failing
// one waited for the bound and not much longer, and the machine holds
// exactly what it took.
TEST_P(StalledChannel, WriteFailsWithinTheBound)
{
    SSimScenario scenario;
    scenario.nStallAfterBytes = GetParam().nStallAfter;
    CSimMachine machine(scenario);
    CUsbChannel device;
    ASSERT_TRUE(device.Open(machine.NodePath().c_str()));
    const std::vector<std::uint8_t> piece(2048, 0xA5);
    std::size_t cbWritten = 0;
    std::chrono::steady_clock::duration took{};
    bool bFailed = false;
    for (int i = 0; i < 256 && !bFailed; ++i) {
        const auto tpStart = std::chrono::steady_clock::now();
        bFailed = !device.Write(piece.data(), 2048);
        took = std::chrono::steady_clock::now() - tpStart;
        cbWritten += bFailed ? 0 : 2048;
    }
    ASSERT_TRUE(bFailed) << "every write succeeded against a stalled machine";
    EXPECT_GE(took, BOUND - 50ms) << "failed before the bound: not the bound that ended it";
    EXPECT_LT(took, BOUND + MARGIN);
    EXPECT_EQ(machine.ByteCount(), GetParam().nStallAfter);
    EXPECT_LE(cbWritten, GetParam().nStallAfter + SIM_HIDDEN_BYTES);
    // The machine is still there; the channel closes as usual.
    EXPECT_TRUE(machine.WaitForConnected(true, 5s));
    device.Close();
    EXPECT_TRUE(machine.WaitForConnected(false, 5s));
}

INSTANTIATE_TEST_SUITE_P(Table, StalledChannel, testing::Values(SStallCase{0}, SStallCase{2048}, SStallCase{3000}));

// A stream that takes many times the bound in all is not cut: the bound is
// per write, and each write the machine takes ends well within it.
TEST_F(WriteStall, LongStreamOfTakenWritesIsNotCut)
{
    // Long enough that a loaded machine still reads each write within it.
    const CTunableScope bound(g_WriteStallTimeout, 1000);
    SSimScenario scenario;
    scenario.bKeepBytes = false;
    CSimMachine machine(scenario);
    CUsbChannel device;
    ASSERT_TRUE(device.Open(machine.NodePath().c_str()));
    const std::vector<std::uint8_t> piece(2048, 0x3C);
    const auto tpStart = std::chrono::steady_clock::now();
    std::size_t cbWritten = 0;
    while (std::chrono::steady_clock::now() - tpStart < 4000ms) {
        ASSERT_TRUE(device.Write(piece.data(), 2048)) << "after " << cbWritten << " bytes";
        cbWritten += 2048;
    }
    EXPECT_TRUE(machine.WaitForBytes(cbWritten, 10s));
}

// A write that ended by the bound leaves nothing behind on its thread: the
// next channel on the same thread writes normally.
TEST_F(WriteStall, ThreadWritesNormallyAfterABoundedWrite)
{
    // At once, and again: an alarm of the bounded write that came late
    // (its repeat included) would fail one of the writes that follow.
    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        {
            SSimScenario scenario;
            scenario.nStallAfterBytes = 0;
            CSimMachine stalled(scenario);
            CUsbChannel device;
            ASSERT_TRUE(device.Open(stalled.NodePath().c_str()));
            ASSERT_TRUE(WriteUntilRefused(device, 0x11));
        }
        CSimMachine healthy;
        CUsbChannel device;
        ASSERT_TRUE(device.Open(healthy.NodePath().c_str()));
        const std::vector<std::uint8_t> piece(2048, 0x22);
        const auto tpEnd = std::chrono::steady_clock::now() + 300ms;
        std::size_t cbSent = 0;
        while (std::chrono::steady_clock::now() < tpEnd) {
            ASSERT_TRUE(device.Write(piece.data(), 2048)) << "after " << cbSent << " bytes";
            cbSent += 2048;
        }
        ASSERT_TRUE(device.Write("FG", 2));
        EXPECT_TRUE(healthy.WaitForBytes(cbSent + 2, 5s));
    }
}

// Each thread has its own bound: a stalled write on one thread ends
// without touching a write that goes on at the same time on another.
TEST_F(WriteStall, StallOnOneThreadLeavesAnotherThreadsWritesAlone)
{
    SSimScenario scenario;
    scenario.bKeepBytes = false;
    CSimMachine healthy(scenario);
    std::atomic<bool> bStop{false};
    std::atomic<bool> bHealthyOk{true};
    std::atomic<std::size_t> cbHealthy{0};
    std::thread writer([&] {
        CUsbChannel device;
        if (!device.Open(healthy.NodePath().c_str())) {
            bHealthyOk = false;
            return;
        }
        const std::vector<std::uint8_t> piece(2048, 0x44);
        while (!bStop) {
            if (!device.Write(piece.data(), 2048)) {
                bHealthyOk = false;
                return;
            }
            cbHealthy += 2048;
        }
    });
    SSimScenario stall;
    stall.nStallAfterBytes = 0;
    CSimMachine stalled(stall);
    CUsbChannel device;
    ASSERT_TRUE(device.Open(stalled.NodePath().c_str()));
    const bool bFailed = WriteUntilRefused(device, 0x55);
    bStop = true;
    writer.join();
    EXPECT_TRUE(bFailed);
    EXPECT_TRUE(bHealthyOk) << "the other thread's write failed after " << cbHealthy << " bytes";
    EXPECT_GT(cbHealthy.load(), 0u);
}

}  // namespace
