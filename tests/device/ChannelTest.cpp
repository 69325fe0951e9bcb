/*
 * Exercises writing, reading, aborting and reopening on a CUsbChannel, and the WriteAll loop on
 * its own. The split, read and reopen tests talk to a CSimMachine through its node, while most
 * loop tests give WriteAll a callback that records what it is offered and answers from a script.
 * The machine takes and sends data on its own time, so the tests wait for bytes, replies or a
 * connection before they look at the result. Where a second thread must act during a read, it
 * first polls ReadWaits until that read is waiting.
 */
#include "device/Device.h"

#include "tests/support/SimMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <ostream>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Byte i is (i * 7 + 3) mod 256, so the run starts 3, 10, 17. As 7 is odd, the values repeat only
// after 256 bytes, and data shifted by less than that does not compare equal.
std::vector<std::uint8_t> Pattern(std::size_t cb)
{
    std::vector<std::uint8_t> bytes(cb);
    for (std::size_t i = 0; i < cb; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
    }
    return bytes;
}

// One Write of dwLength bytes and the sizes of the writes that the machine must see for it,
// without the test's marker.
struct SplitCase {
    std::uint32_t dwLength;
    std::vector<std::uint32_t> arrWrites;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.dwLength << "_bytes";
}

// What the machine receives: the 64-byte rule over real platform writes.
class WriteSplitTest : public testing::TestWithParam<SplitCase> {};

// Compares both the sizes of the single writes and the joined bytes, since a wrong split can still
// deliver the right data.
TEST_P(WriteSplitTest, MachineReceivesTheseWrites)
{
    CSimMachine machine;
    CUsbChannel device;
    ASSERT_TRUE(device.Open(machine.NodePath().c_str()));
    const auto bytes = Pattern(GetParam().dwLength);
    ASSERT_TRUE(device.Write(bytes.data(), GetParam().dwLength));
    // A marker write so that "nothing more" can be told from "not yet".
    ASSERT_TRUE(device.Write("!", 1));
    ASSERT_TRUE(machine.WaitForBytes(bytes.size() + 1, 5s));
    // The marker is a write of its own: for 64 bytes the machine reports 63, 1, 1, and for 0 bytes
    // just 1. Its byte is taken off again before the data is compared.
    auto arrExpected = GetParam().arrWrites;
    arrExpected.push_back(1);
    EXPECT_EQ(machine.WriteSizes(), arrExpected);
    auto received = machine.Bytes();
    received.pop_back();
    EXPECT_EQ(received, bytes);
}

// A non-zero multiple of 64 goes out as all but one byte and then that byte, so neither write is a
// multiple of 64: 2048 becomes 2047 and 1. Other lengths stay whole, such as 2049, and length 0
// causes no write.
INSTANTIATE_TEST_SUITE_P(Table, WriteSplitTest,
                         testing::Values(SplitCase{2, {2}}, SplitCase{100, {100}}, SplitCase{63, {63}},
                                         SplitCase{64, {63, 1}}, SplitCase{128, {127, 1}}, SplitCase{2048, {2047, 1}},
                                         SplitCase{2049, {2049}}, SplitCase{0, {}}));

// The write-all loop over a test double of the platform write that takes
// what a script says.
struct SScriptedWrite {
    // What one call of the platform write answers. With bOk false the call fails and takes
    // nothing, whatever dwTake says.
    struct SStep {
        bool bOk;
        std::uint32_t dwTake;  // at most what is offered
    };
    // One step for each call, in order. Calls past the end succeed and take all they are offered.
    std::vector<SStep> m_arrScript;
    // The length offered in each call. Its size also gives the script position, so a test uses a
    // fresh object for each write.
    std::vector<std::uint32_t> m_arrOffered;

    bool Write(const void* pData, std::uint32_t dwLength)
    {
        // The callback ignores the data pointer and the bound, so these tests check lengths and
        // results, not content. It returns at once, so the 30 seconds play no part.
        return WriteAll(
            pData, dwLength,
            [this](const std::uint8_t*, std::uint32_t dwOffered, std::uint32_t& dwTaken, std::chrono::milliseconds) {
                m_arrOffered.push_back(dwOffered);
                const std::size_t n = m_arrOffered.size() - 1;
                const SStep step = n < m_arrScript.size() ? m_arrScript[n] : SStep{true, dwOffered};
                dwTaken = step.bOk ? std::min(step.dwTake, dwOffered) : 0;
                return step.bOk;
            },
            std::chrono::milliseconds(30000));
    }
};

// The first piece shrinks as the script takes it: 2047 - 1000 = 1047, then 1047 - 47 = 1000, which
// the third call takes whole. The tail lies past the script and is taken too.
TEST(WriteLoop, ShortWritesContinueWithExactlyTheRest)
{
    SScriptedWrite device;
    device.m_arrScript = {{true, 1000}, {true, 47}, {true, 1000}};
    const auto bytes = Pattern(2048);
    EXPECT_TRUE(device.Write(bytes.data(), 2048));
    // 2047 offered and taken in parts, then the one-byte tail.
    EXPECT_EQ(device.m_arrOffered, (std::vector<std::uint32_t>{2047, 1047, 1000, 1}));
}

// A platform write that hands back a part only when its bound has run out
// (a machine that stops in the middle of a piece): the rest is not offered
// with a bound of its own, so the piece fails within the one bound.
TEST(WriteLoop, PartTakenAtTheBoundFailsThePiece)
{
    std::vector<std::chrono::milliseconds> arrBounds;
    const auto bytes = Pattern(2048);
    const auto tpStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(WriteAll(
        bytes.data(), 2048,
        [&](const std::uint8_t*, std::uint32_t, std::uint32_t& dwTaken, std::chrono::milliseconds msBound) {
            arrBounds.push_back(msBound);
            // Uses up the whole bound before reporting success with 100 of the 2047 bytes, so the
            // piece is unfinished when its time is over.
            std::this_thread::sleep_for(msBound);
            dwTaken = 100;
            return true;
        },
        std::chrono::milliseconds(200)));
    const auto took = std::chrono::steady_clock::now() - tpStart;
    // The number of calls is the sharper check: two bounds of 200 ms would take about 400 ms,
    // which the limit of 500 ms below would let through.
    ASSERT_EQ(arrBounds.size(), 1u);
    EXPECT_LE(arrBounds[0], std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::milliseconds(200 + 300));
}

// After 500 bytes are taken, the remaining 1547 are offered and refused. The one-byte tail must
// not follow, or the machine would get it with a gap before it.
TEST(WriteLoop, FailureBeforeTheTailOffersNoTail)
{
    SScriptedWrite device;
    device.m_arrScript = {{true, 500}, {false, 0}};
    const auto bytes = Pattern(2048);
    EXPECT_FALSE(device.Write(bytes.data(), 2048));
    EXPECT_EQ(device.m_arrOffered, (std::vector<std::uint32_t>{2047, 1547}));
}

// The write reports failure although 63 of the 64 bytes were taken, so false does not mean that
// nothing was sent.
TEST(WriteLoop, FailedTailFailsTheWrite)
{
    SScriptedWrite device;
    device.m_arrScript = {{true, 63}, {false, 0}};
    const auto bytes = Pattern(64);
    EXPECT_FALSE(device.Write(bytes.data(), 64));
    EXPECT_EQ(device.m_arrOffered, (std::vector<std::uint32_t>{63, 1}));
}

TEST(WriteLoop, RepeatedEmptyWritesGiveUp)
{
    SScriptedWrite device;
    // The script is longer than the limit because a call past its end would take all 10 bytes and
    // let the write succeed.
    device.m_arrScript.assign(MAX_EMPTY_WRITES + 5, {true, 0});
    const auto bytes = Pattern(10);
    EXPECT_FALSE(device.Write(bytes.data(), 10));
    EXPECT_EQ(device.m_arrOffered.size(), MAX_EMPTY_WRITES);
}

// The count of empty writes must start again after progress. One fewer than the limit come before
// the 4 bytes and as many after them, and then the remaining 10 - 4 = 6 bytes are taken.
TEST(WriteLoop, SomeEmptyWritesBetweenProgressAreTolerated)
{
    SScriptedWrite device;
    for (unsigned i = 0; i + 1 < MAX_EMPTY_WRITES; ++i) {
        device.m_arrScript.push_back({true, 0});
    }
    device.m_arrScript.push_back({true, 4});
    for (unsigned i = 0; i + 1 < MAX_EMPTY_WRITES; ++i) {
        device.m_arrScript.push_back({true, 0});
    }
    const auto bytes = Pattern(10);
    EXPECT_TRUE(device.Write(bytes.data(), 10));
    EXPECT_EQ(device.m_arrOffered.back(), 6u);
}

// Without a call the data pointer is not needed, so null is accepted for length 0.
TEST(WriteLoop, ZeroLengthMakesNoCall)
{
    SScriptedWrite device;
    EXPECT_TRUE(device.Write(nullptr, 0));
    EXPECT_TRUE(device.m_arrOffered.empty());
}

// The channel was never opened. A write of data fails, but an empty one succeeds even so.
TEST(WriteLoop, ClosedChannelFails)
{
    CUsbChannel device;
    EXPECT_FALSE(device.Write("FG", 2));
    EXPECT_TRUE(device.Write("", 0));
}

// Reads against the simulated machine over the real transport.
class ReadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_device.Open(m_machine.NodePath().c_str()));
        // The machine notices the open on its own side, so the tests start only once it has.
        ASSERT_TRUE(m_machine.WaitForConnected(true, 5s));
    }

    // Waits until nWaits reads of the channel have come to their wait.
    void WaitForReadWaits(unsigned nWaits)
    {
        // Gives up after five seconds without failing the test, so a helper thread can still be
        // joined and the test's own checks decide.
        const auto tEnd = std::chrono::steady_clock::now() + 5s;
        while (m_device.ReadWaits() < nWaits && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(1ms);
    }

    // Reads and measures how long the read took.
    bool TimedRead(std::chrono::milliseconds& msTook)
    {
        const auto tpStart = std::chrono::steady_clock::now();
        // More than the buffer can hold, so no read can report it. A failed read that leaves the
        // count untouched is then told from one that sets it to 0.
        m_dwCount = 12345;
        const bool bOk = m_device.Read(m_buffer, sizeof m_buffer, &m_dwCount);
        msTook = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tpStart);
        return bOk;
    }

    // Declared before the channel, so that the channel is destroyed first, while the machine still
    // exists.
    CSimMachine m_machine;
    CUsbChannel m_device;
    std::uint8_t m_buffer[256] = {};
    std::uint32_t m_dwCount = 0;
};

TEST_F(ReadTest, DataAlreadyThereCompletesAtOnce)
{
    m_machine.Send("KORVI V1.20 S");
    ASSERT_TRUE(m_machine.WaitForReplies(5s));
    // With no time to wait, the read can succeed only because the reply is already there, which
    // WaitForReplies made sure of.
    m_device.m_dwReadTimeout = 0;
    std::chrono::milliseconds msTook{};
    ASSERT_TRUE(TimedRead(msTook));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_buffer), m_dwCount), "KORVI V1.20 S");
}

TEST_F(ReadTest, ReplyWithinTheTimeOut)
{
    m_device.m_dwReadTimeout = 5000;
    std::thread sender([this] {
        // Sent once the read waits for it.
        WaitForReadWaits(1);
        m_machine.Send("late");
    });
    std::chrono::milliseconds msTook{};
    const bool bOk = TimedRead(msTook);
    sender.join();
    ASSERT_TRUE(bOk);
    EXPECT_EQ(m_dwCount, 4u);
    EXPECT_EQ(m_device.ReadWaits(), 1u);
    EXPECT_LT(msTook, 4000ms);
}

// A reply of no bytes ends the read with true and a count of 0. A time-out also gives 0 but
// returns false, so callers must look at the result to tell them apart.
TEST_F(ReadTest, EmptyCompletionIsASuccessfulReadOfNothing)
{
    m_device.m_dwReadTimeout = 5000;
    m_machine.Send("");
    std::chrono::milliseconds msTook{};
    EXPECT_TRUE(TimedRead(msTook));
    EXPECT_EQ(m_dwCount, 0u);
}

TEST_F(ReadTest, TimeOutLeavesNoReadBehind)
{
    m_device.m_dwReadTimeout = 200;
    std::chrono::milliseconds msTook{};
    EXPECT_FALSE(TimedRead(msTook));
    EXPECT_EQ(m_dwCount, 0u);
    // The lower limit leaves 50 ms for coarse timers, and the upper one leaves room for a loaded
    // system.
    EXPECT_GE(msTook, 150ms);
    EXPECT_LT(msTook, 3000ms);
    // What comes later goes to the next read, not into the old buffer.
    m_buffer[0] = 'x';
    m_machine.Send("after");
    ASSERT_TRUE(m_machine.WaitForReplies(5s));
    EXPECT_EQ(m_buffer[0], 'x');
    m_device.m_dwReadTimeout = 5000;
    ASSERT_TRUE(TimedRead(msTook));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_buffer), m_dwCount), "after");
}

// An abort given while no read waits is kept and ends the next read that has to wait, well before
// its 5000 ms are over.
TEST_F(ReadTest, AbortBeforeAReadEndsTheNextWaitingReadOnly)
{
    m_device.m_dwReadTimeout = 5000;
    ASSERT_TRUE(m_device.Abort());
    std::chrono::milliseconds msTook{};
    EXPECT_FALSE(TimedRead(msTook));
    EXPECT_EQ(m_dwCount, 0u);
    EXPECT_LT(msTook, 1000ms);
    // The abort was taken: the next read waits and gets its data.
    std::thread sender([this] {
        // The count runs on over the channel's life: the aborted read was the first wait, this one
        // is the second.
        WaitForReadWaits(2);
        m_machine.Send("ok");
    });
    const bool bOk = TimedRead(msTook);
    sender.join();
    EXPECT_TRUE(bOk);
    EXPECT_EQ(m_dwCount, 2u);
}

TEST_F(ReadTest, AbortFromAnotherThreadEndsAWaitingRead)
{
    // With no time-out, the abort is the one thing here that can end the read.
    m_device.m_dwReadTimeout = READ_TIMEOUT_INFINITE;
    std::thread aborter([this] {
        WaitForReadWaits(1);
        m_device.Abort();
    });
    std::chrono::milliseconds msTook{};
    const bool bOk = TimedRead(msTook);
    aborter.join();
    EXPECT_FALSE(bOk);
    EXPECT_EQ(m_dwCount, 0u);
}

// A read that finds data returns it and does not use up the abort. The second read has nothing to
// take, so the pending abort ends it long before the time-out.
TEST_F(ReadTest, CompletionBeatsAnAbortGivenTogether)
{
    m_machine.Send("both");
    ASSERT_TRUE(m_machine.WaitForReplies(5s));
    ASSERT_TRUE(m_device.Abort());
    m_device.m_dwReadTimeout = 5000;
    std::chrono::milliseconds msTook{};
    ASSERT_TRUE(TimedRead(msTook));
    EXPECT_EQ(m_dwCount, 4u);
    // The abort is still pending for the next read that has to wait.
    EXPECT_FALSE(TimedRead(msTook));
    EXPECT_LT(msTook, 1000ms);
}

TEST(Open, MissingPathFails)
{
    CUsbChannel device;
    EXPECT_FALSE(device.Open(L"/nonexistent/quelt/lp9"));
    EXPECT_FALSE(device.IsOpen());
    // Path keeps what was asked for even though the open failed, and a null path leaves it empty.
    EXPECT_EQ(device.Path(), L"/nonexistent/quelt/lp9");
    EXPECT_FALSE(device.Open(L"\\\\?\\usb#vid_2f19&pid_0a63#NOPE#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.Open(nullptr));
    EXPECT_EQ(device.Path(), L"");
}

TEST(Open, SecondOpenClosesTheFirst)
{
    CSimMachine first;
    CSimMachine second;
    CUsbChannel device;
    ASSERT_TRUE(device.Open(first.NodePath().c_str()));
    ASSERT_TRUE(first.WaitForConnected(true, 5s));
    ASSERT_TRUE(device.Open(second.NodePath().c_str()));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.Path(), second.NodePath());
    // The first machine sees its channel go, so the second open did not just replace the path. The
    // two bytes written afterwards must reach the second machine alone.
    EXPECT_TRUE(first.WaitForConnected(false, 5s));
    ASSERT_TRUE(device.Write("FG", 2));
    ASSERT_TRUE(second.WaitForBytes(2, 5s));
    EXPECT_EQ(first.ByteCount(), 0u);
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(second.WaitForConnected(false, 5s));
    device.Close();  // closing twice does nothing
}

}  // namespace
