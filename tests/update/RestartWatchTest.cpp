#include "update/RestartWatch.h"

#include "device/Device.h"
#include "tests/support/SimMachine.h"
#include "update/VersionCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The watch's reports, awaited by state.
class CReports {
public:
    CRestartWatch::FN_CHANGED Callback()
    {
        return [this] {
            std::lock_guard lock(m_mutex);
            ++m_nCalls;
            m_cv.notify_all();
        };
    }
    // The watch reports under its own lock, so its state is read with this
    // one let go: waits for a report newer than the state it has read.
    bool WaitFor(const CRestartWatch& watch, ERestartState eState, std::chrono::milliseconds msTimeout)
    {
        const auto tEnd = Clock::now() + msTimeout;
        std::unique_lock lock(m_mutex);
        for (;;) {
            const int nSeen = m_nCalls;
            lock.unlock();
            if (watch.State() == eState)
                return true;
            lock.lock();
            if (!m_cv.wait_until(lock, tEnd, [&] { return m_nCalls != nSeen; })) {
                lock.unlock();
                return watch.State() == eState;
            }
        }
    }
    int Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_nCalls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nCalls = 0;
};

constexpr std::size_t CB_PACKAGE = 3000;

// Sends a whole package to the machine, as the transfer does.
void SendPackageTo(CSimMachine& machine, std::size_t cb)
{
    CUsbChannel device;
    ASSERT_TRUE(device.Open(machine.NodePath().c_str()));
    const std::string strBytes(cb, 'p');
    ASSERT_TRUE(device.Write(strBytes.data(), static_cast<std::uint32_t>(strBytes.size())));
    device.Close();
    ASSERT_TRUE(machine.WaitForBytes(cb, 5s));
}

struct RestartCase {
    const char* pszName;
    std::size_t cbSent;           // bytes the machine took before its restart
    const char* pszRestartReply;  // "" : it comes back with its old version
    ERestartState eExpected;
    const wchar_t* pszReported;
};

void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class RestartWatchTest : public testing::TestWithParam<RestartCase> {
protected:
    CTunableScope m_poll{g_RestartPollPeriod, 20};
};

TEST_P(RestartWatchTest, ReportsWhatTheMachineSaysOnceItHasGoneAndComeBack)
{
    const RestartCase& c = GetParam();
    SSimScenario sim;
    sim.strReply = "KORVI V1.10 S";
    sim.nPackageBytes = CB_PACKAGE;
    sim.strRestartReply = c.pszRestartReply;
    CSimMachine machine(sim);
    machine.Plug();
    SendPackageTo(machine, c.cbSent);

    CReports reports;
    CRestartWatch watch;
    ASSERT_TRUE(watch.Start(L"V1.20", reports.Callback()));
    // Still there: it has not restarted, however often it is polled.
    EXPECT_FALSE(reports.WaitFor(watch, ERestartState::Gone, 200ms));
    EXPECT_EQ(watch.State(), ERestartState::Waiting);
    EXPECT_EQ(machine.ByteCount(), c.cbSent) << "the watch asked before the machine went";

    machine.Unplug();
    ASSERT_TRUE(reports.WaitFor(watch, ERestartState::Gone, 5s));
    machine.Plug();
    ASSERT_TRUE(reports.WaitFor(watch, c.eExpected, 5s));
    EXPECT_EQ(watch.ReportedVersion(), c.pszReported);
    EXPECT_EQ(reports.Calls(), 2);
    // The same query as the connect step's, once.
    const std::vector<std::uint8_t> arrBytes = machine.Bytes();
    EXPECT_EQ(std::string(arrBytes.end() - 2, arrBytes.end()), VERSION_QUERY);
    EXPECT_EQ(arrBytes.size(), c.cbSent + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RestartWatchTest,
    testing::Values(
        RestartCase{"taken", CB_PACKAGE, "KORVI V1.20 S", ERestartState::Confirmed, L"V1.20"},
        RestartCase{"newer_than_the_package", CB_PACKAGE, "KORVI V1.31 S", ERestartState::Confirmed, L"V1.31"},
        RestartCase{"comes_back_old", CB_PACKAGE, "", ERestartState::NotTaken, L"V1.10"},
        RestartCase{"package_cut_short", CB_PACKAGE - 1, "KORVI V1.20 S", ERestartState::NotTaken, L"V1.10"}),
    [](const testing::TestParamInfo<RestartCase>& param) { return std::string(param.param.pszName); });

// A machine that comes back but does not answer (or answers nonsense) is
// not ready yet: the watch keeps asking, and stopping it in the middle of a
// read ends the read and the thread at once: when Stop returns, the
// watch's channel is closed (the thread has ended, not been let go).
TEST(RestartWatch, NoValidReplyKeepsWaitingAndStopReturnsAtOnce)
{
    const CTunableScope poll(g_RestartPollPeriod, 20);
    const CTunableScope reply(g_VersionReplyTimeout, 3000);
    for (const int nDelay : {SIM_NEVER, 0}) {
        SSimScenario sim;
        sim.strReply = "KORVI";  // too short: invalid
        sim.nReplyDelayMs = nDelay;
        CSimMachine machine(sim);
        machine.Plug();
        CReports reports;
        CRestartWatch watch;
        ASSERT_TRUE(watch.Start(L"V1.20", reports.Callback()));
        machine.Unplug();
        ASSERT_TRUE(reports.WaitFor(watch, ERestartState::Gone, 5s));
        machine.Plug();
        // It asked (twice, when every reply comes), and still waits.
        ASSERT_TRUE(machine.WaitForBytes(nDelay == SIM_NEVER ? 2 : 4, 5s)) << nDelay;
        EXPECT_EQ(watch.State(), ERestartState::Gone);
        const auto tStop = Clock::now();
        watch.Stop();
        EXPECT_LT(Clock::now() - tStop, 500ms) << nDelay;
        EXPECT_TRUE(machine.WaitForConnected(false, 1s)) << "the watch's read runs on after Stop; " << nDelay;
        EXPECT_EQ(reports.Calls(), 1);
    }
}

TEST(RestartWatch, StopBeforeAnyChangeEndsWithoutReports)
{
    const CTunableScope poll(g_RestartPollPeriod, RESTART_POLL_MS);
    CSimMachine machine;
    machine.Plug();
    CReports reports;
    CRestartWatch watch;
    ASSERT_TRUE(watch.Start(L"V1.20", reports.Callback()));
    EXPECT_FALSE(watch.Start(L"V1.20", reports.Callback()));
    const auto tStop = Clock::now();
    watch.Stop();
    // Within the poll period: the wait between polls is cut short.
    EXPECT_LT(Clock::now() - tStop, 500ms);
    machine.Unplug();
    EXPECT_EQ(watch.State(), ERestartState::Waiting);
    EXPECT_EQ(reports.Calls(), 0);
}

// The machine went and came back before the watch started (the transfer
// saw it go in its settle wait): the watch asks the machine that is there
// at once, and only that once.
TEST(RestartWatch, MachineThatHasGoneAlreadyIsAskedAtOnce)
{
    const CTunableScope poll(g_RestartPollPeriod, 20);
    SSimScenario sim;
    sim.strReply = "KORVI V1.10 S";
    sim.nPackageBytes = CB_PACKAGE;
    sim.strRestartReply = "KORVI V1.20 S";
    CSimMachine machine(sim);
    machine.Plug();
    SendPackageTo(machine, CB_PACKAGE);
    machine.Unplug();
    machine.Plug();
    CReports reports;
    CRestartWatch watch;
    ASSERT_TRUE(watch.Start(L"V1.20", reports.Callback(), true));
    ASSERT_TRUE(reports.WaitFor(watch, ERestartState::Confirmed, 5s));
    EXPECT_EQ(watch.ReportedVersion(), L"V1.20");
    EXPECT_EQ(machine.ByteCount(), CB_PACKAGE + 2);
}

// The watch is stopped from several places as the window closes (the
// CLOSE button, the window's end, its destructor): the first ends the
// version read under way and the thread, the others return at once.
TEST(RestartWatch, OnlyTheFirstStopWaits)
{
    const CTunableScope poll(g_RestartPollPeriod, 20);
    const CTunableScope reply(g_VersionReplyTimeout, 3000);
    SSimScenario sim;
    sim.nReplyDelayMs = SIM_NEVER;
    CSimMachine machine(sim);
    machine.Plug();
    CReports reports;
    CRestartWatch watch;
    ASSERT_TRUE(watch.Start(L"V1.20", reports.Callback(), true));
    ASSERT_TRUE(machine.WaitForBytes(2, 5s)) << "no version query";
    const auto tFirst = Clock::now();
    watch.Stop();
    // The read is cut, not waited out (its reply time is 3 s).
    EXPECT_LT(Clock::now() - tFirst, 500ms);
    EXPECT_TRUE(machine.WaitForConnected(false, 1s)) << "the watch's read runs on after Stop";
    const auto tAgain = Clock::now();
    watch.Stop();
    watch.Stop();
    EXPECT_LT(Clock::now() - tAgain, 20ms);
}

}  // namespace
