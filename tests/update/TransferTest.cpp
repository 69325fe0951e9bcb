#include "update/Transfer.h"

#include "base/AppState.h"
#include "base/TextBuffer.h"
#include "device/Device.h"
#include "device/ErrorMessage.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"
#include "update/RestartWatch.h"
#include "update/UpdateMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string Package(std::size_t cb)
{
    std::string bytes(cb, '\0');
    for (std::size_t i = 0; i < cb; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    }
    return bytes;
}

std::vector<std::uint8_t> AsBytes(const std::string& str)
{
    return {str.begin(), str.end()};
}

// No settle wait in these tests; the real one comes back after each.
class TransferTest : public testing::Test {
protected:
    CTunableScope m_settle{g_TransferSettleTime, 0};

    std::wstring WritePackage(std::size_t cb)
    {
        const auto path = m_dir.WriteFile("KORVI_Ver1.30.bin", Package(cb));
        return path.wstring();
    }

    CTempDir m_dir;
};

struct SizeCase {
    std::size_t cb;
    std::vector<std::uint32_t> arrWrites;  // empty: worked out as 2047+1 per full piece
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.cb << "_bytes";
}

class StreamTest : public TransferTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(StreamTest, ArrivesWholeWithThe64ByteRule)
{
    const SizeCase& c = GetParam();
    const std::wstring strFile = WritePackage(c.cb);
    CSimMachine machine;
    CDebugCapture capture;
    EXPECT_TRUE(SendFileToDevice(machine.NodePath().c_str(), strFile.c_str()));
    const std::wstring strOutput = capture.Text();
    ASSERT_TRUE(machine.WaitForBytes(c.cb, 10s));
    EXPECT_TRUE(machine.WaitForConnected(false, 5s));
    std::vector<std::uint32_t> arrExpected = c.arrWrites;
    if (arrExpected.empty() && c.cb > 0) {
        for (std::size_t i = 0; i < c.cb / 2048; ++i) {
            arrExpected.insert(arrExpected.end(), {2047, 1});
        }
    }
    EXPECT_EQ(machine.WriteSizes(), arrExpected);
    EXPECT_TRUE(machine.Bytes() == AsBytes(Package(c.cb))) << "bytes differ";
    EXPECT_EQ(strOutput, std::to_wstring(c.cb) + L" bytes send\n");
}

// An empty package sends nothing and fails: the package table
// (PackageTest.cpp) holds that case.
INSTANTIATE_TEST_SUITE_P(Table, StreamTest,
                         testing::Values(SizeCase{5000, {2047, 1, 2047, 1, 904}}, SizeCase{4096, {2047, 1, 2047, 1}},
                                         SizeCase{2048 + 64, {2047, 1, 63, 1}}, SizeCase{2048 + 100, {2047, 1, 100}},
                                         SizeCase{1 << 20, {}}));

TEST_F(TransferTest, MissingPackageIsAnOpenFailure)
{
    CSimMachine machine;
    try {
        SendFileToDevice(machine.NodePath().c_str(), (m_dir.Path() / "gone.bin").wstring().c_str());
        ADD_FAILURE() << "no message raised";
    } catch (const CErrorMessage& error) {
        EXPECT_STREQ(error.Text(), L"[ERROR] Failed to open file.\n");
    }
    EXPECT_EQ(machine.ByteCount(), 0u);
    // The channel was opened first, and closed on the way out.
    const auto tpEnd = std::chrono::steady_clock::now() + 5s;
    while (machine.Connections() < SIM_CONNECTIONS_PER_OPEN && std::chrono::steady_clock::now() < tpEnd) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(machine.Connections(), SIM_CONNECTIONS_PER_OPEN);
    EXPECT_TRUE(machine.WaitForConnected(false, 5s));
}

TEST_F(TransferTest, DeviceIsOpenedBeforeTheFile)
{
    try {
        SendFileToDevice(L"/nonexistent/lp0", (m_dir.Path() / "gone.bin").wstring().c_str());
        ADD_FAILURE() << "no message raised";
    } catch (const CErrorMessage& error) {
        // The second line, the system's reason, differs by platform.
        const std::wstring strText = error.Text();
        const std::wstring strFirst = L"[ERROR] Failed to OPEN USB device.\n";
        EXPECT_EQ(strText.substr(0, strFirst.size()), strFirst);
        EXPECT_EQ(strText.find(L"[ERROR] Cannot open /nonexistent/lp0: "), strFirst.size()) << strText;
    }
}

// Code that handles any std::exception reads the failure too: what() is
// its text in ASCII, other characters as '?'.
TEST_F(TransferTest, FailureReadsAsAsciiAsStdException)
{
    try {
        SendFileToDevice(L"/nonexistent/lp\u00e90", (m_dir.Path() / "gone.bin").wstring().c_str());
        ADD_FAILURE() << "no message raised";
    } catch (const std::exception& error) {
        const std::string strWhat = error.what();
        EXPECT_EQ(strWhat.rfind("[ERROR] Failed to OPEN USB device.\n[ERROR] Cannot open /nonexistent/lp?0: ", 0), 0u)
            << strWhat;
        EXPECT_TRUE(std::all_of(strWhat.begin(), strWhat.end(), [](char ch) { return ch > 0 && ch < 0x80; }))
            << strWhat;
        EXPECT_EQ(strWhat.back(), '\n');
    }
}

TEST_F(TransferTest, FolderIsNoPackage)
{
    CSimMachine machine;
    EXPECT_THROW(SendFileToDevice(machine.NodePath().c_str(), m_dir.FolderText().c_str()), CErrorMessage);
}

// A package far larger than any buffer of the transport, for the worker's
// failures below.
constexpr std::size_t CB_LARGE = 4u << 20;

// A machine that stops taking bytes part-way. The package is far larger
// than what the transport can hide (SIM_HIDDEN_BYTES), so each stop must
// surface as a failed write: a transfer that reports success has put the
// whole package on the machine.
enum class EStopKind { STOP, VANISH, STALL };

struct StopCase {
    EStopKind eKind;
    // Bytes the machine takes: counted from the start, or from the end
    // (size - n), or the last stop before the hidden window.
    enum { FROM_START, FROM_END, BEFORE_WINDOW } eFrom;
    std::size_t n;
};

constexpr std::size_t CB_STOP_PACKAGE = 16 * 2048 + 1000;

// The write bound of the stall cases, and what scheduling, sanitizers and
// Wine may add to it.
constexpr std::chrono::milliseconds STALL_BOUND{500};
constexpr std::chrono::milliseconds STALL_MARGIN{2500};

std::size_t StopPoint(const StopCase& c)
{
    switch (c.eFrom) {
    case StopCase::FROM_START:
        return c.n;
    case StopCase::FROM_END:
        return CB_STOP_PACKAGE - c.n;
    case StopCase::BEFORE_WINDOW:
        break;
    }
    return CB_STOP_PACKAGE - SIM_HIDDEN_BYTES - 1;
}

void PrintTo(const StopCase& c, std::ostream* os)
{
    static const char* const arrKind[] = {"stop", "vanish", "stall"};
    *os << arrKind[static_cast<int>(c.eKind)] << "_after_";
    switch (c.eFrom) {
    case StopCase::FROM_START:
        *os << c.n;
        break;
    case StopCase::FROM_END:
        *os << "size_minus_" << c.n;
        break;
    case StopCase::BEFORE_WINDOW:
        *os << "size_minus_hidden_minus_1";
        break;
    }
}

class StopTest : public TransferTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsInAReportedFailureWithThePrefixOnTheMachine)
{
    const StopCase& c = GetParam();
    const std::size_t nStop = StopPoint(c);
    if (CB_STOP_PACKAGE - nStop <= SIM_HIDDEN_BYTES) {
        GTEST_SKIP() << "the transport hides the last " << SIM_HIDDEN_BYTES << " bytes of a stream here";
    }
    const std::wstring strFile = WritePackage(CB_STOP_PACKAGE);
    SSimScenario scenario;
    (c.eKind == EStopKind::STOP     ? scenario.nStopAfterBytes
     : c.eKind == EStopKind::VANISH ? scenario.nVanishAfterBytes
                                    : scenario.nStallAfterBytes) = nStop;
    CSimMachine machine(scenario);
    // The write bound ends a stalled write; shortened here.
    std::optional<CTunableScope> bound;
    if (c.eKind == EStopKind::STALL) {
        bound.emplace(g_WriteStallTimeout, static_cast<std::uint32_t>(STALL_BOUND.count()));
    }
    CDebugCapture capture;
    bool bReported = false;
    const auto tpStart = std::chrono::steady_clock::now();
    try {
        SendFileToDevice(machine.NodePath().c_str(), strFile.c_str());
    } catch (const CErrorMessage& error) {
        bReported = true;
        EXPECT_STREQ(error.Text(), L"[ERROR] Failed to WRITE USB device.\n");
    }
    const auto took = std::chrono::steady_clock::now() - tpStart;
    bound.reset();
    if (c.eKind == EStopKind::STALL) {
        EXPECT_LT(took, STALL_BOUND + STALL_MARGIN) << "the stalled write outlived its bound";
    }
    const auto received = machine.Bytes();
    EXPECT_TRUE(bReported) << "success reported with " << received.size() << " of " << CB_STOP_PACKAGE
                           << " bytes on the machine";
    // No count is reported after a failure.
    EXPECT_EQ(capture.Text(), L"");
    ASSERT_EQ(received.size(), nStop);
    EXPECT_TRUE(received == AsBytes(Package(CB_STOP_PACKAGE).substr(0, nStop))) << "bytes differ";
}

std::vector<StopCase> StopCases()
{
    std::vector<StopCase> arrCases;
    for (const EStopKind eKind : {EStopKind::STOP, EStopKind::VANISH, EStopKind::STALL}) {
        for (const std::size_t n : {0u, 1u, 2047u, 2048u, 4095u}) {
            arrCases.push_back({eKind, StopCase::FROM_START, n});
        }
        arrCases.push_back({eKind, StopCase::FROM_END, 1});
        if (SIM_HIDDEN_BYTES > 0) {
            arrCases.push_back({eKind, StopCase::BEFORE_WINDOW, 0});
        }
    }
    return arrCases;
}

INSTANTIATE_TEST_SUITE_P(Table, StopTest, testing::ValuesIn(StopCases()));

// The package file changes while an attempt sends it: the machine stalls
// at a piece boundary, the file is changed, the machine reads on. Each
// attempt sends the package as it was when the attempt started, whole.
struct ChangeCase {
    const char* pszName;
    void (*change)(const std::filesystem::path& path);
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.pszName;
}

constexpr std::size_t CB_CHANGE_PACKAGE = 1u << 20;
constexpr std::size_t CB_BEFORE_CHANGE = 150 * 2048;

class PackageChangeTest : public TransferTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(PackageChangeTest, MachineGetsThePackageAsItWasAtTheStart)
{
    const std::wstring strFile = WritePackage(CB_CHANGE_PACKAGE);
    SSimScenario scenario;
    scenario.nStallAfterBytes = CB_BEFORE_CHANGE;
    CSimMachine machine(scenario);
    CDebugCapture capture;
    const std::wstring strNode = machine.NodePath();
    auto result = std::async(std::launch::async, [&] {
        try {
            SendFileToDevice(strNode.c_str(), strFile.c_str());
            return std::wstring();
        } catch (const CErrorMessage& error) {
            return std::wstring(error.Text());
        }
    });
    ASSERT_TRUE(machine.WaitForBytes(CB_BEFORE_CHANGE, 10s));
    // Where the platform lets nobody write while the package is open, the
    // change fails; that is fine too.
    GetParam().change(std::filesystem::path(strFile));
    machine.Resume();
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(result.get(), L"");
    EXPECT_EQ(capture.Text(), std::to_wstring(CB_CHANGE_PACKAGE) + L" bytes send\n");
    ASSERT_TRUE(machine.WaitForConnected(false, 5s));
    EXPECT_EQ(machine.ByteCount(), CB_CHANGE_PACKAGE);
    EXPECT_TRUE(machine.Bytes() == AsBytes(Package(CB_CHANGE_PACKAGE))) << "bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Table, PackageChangeTest,
                         testing::Values(ChangeCase{"cut_to_100kB",
                                                    [](const std::filesystem::path& path) {
                                                        std::error_code ec;
                                                        std::filesystem::resize_file(path, 100 * 1024, ec);
                                                    }},
                                         ChangeCase{"grown_by_500kB",
                                                    [](const std::filesystem::path& path) {
                                                        std::ofstream file(path, std::ios::binary | std::ios::app);
                                                        file << std::string(500 * 1024, 'G');
                                                    }},
                                         // As cp onto it does: the same file cut to nothing and written anew.
                                         ChangeCase{"rewritten_in_place",
                                                    [](const std::filesystem::path& path) {
                                                        std::ofstream file(path, std::ios::binary | std::ios::trunc);
                                                        file << std::string(CB_CHANGE_PACKAGE, 'N');
                                                    }}),
                         [](const testing::TestParamInfo<ChangeCase>& param) { return param.param.pszName; });

// Every report of a transfer, with its time.
class CRecordedProgress final : public ITransferProgress {
public:
    void OnProgress(const STransferProgress& progress) noexcept override
    {
        m_listReports.push_back(progress);
        m_listTimes.push_back(std::chrono::steady_clock::now());
    }
    std::vector<STransferProgress> m_listReports;
    std::vector<std::chrono::steady_clock::time_point> m_listTimes;
};

struct ProgressCase {
    std::size_t cb;
    std::size_t nVanishAfter;  // SIM_UNLIMITED: the machine takes it all
};

void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.cb << "_bytes" << (c.nVanishAfter == SIM_UNLIMITED ? "" : "_machine_vanishes");
}

class ProgressTest : public TransferTest, public testing::WithParamInterface<ProgressCase> {};

// The total is the package's size before the first piece; each piece is
// told once it was written; the whole package only after the last write,
// never when the machine went away before it.
TEST_P(ProgressTest, ToldPieceByPieceAndWholeOnlyAfterTheLastWrite)
{
    const ProgressCase& c = GetParam();
    const std::wstring strFile = WritePackage(c.cb);
    SSimScenario scenario;
    scenario.nVanishAfterBytes = c.nVanishAfter;
    CSimMachine machine(scenario);
    CRecordedProgress progress;
    bool bSent = false;
    try {
        bSent = SendFileToDevice(machine.NodePath().c_str(), strFile.c_str(), &progress);
    } catch (const CErrorMessage&) {
    }
    EXPECT_EQ(bSent, c.nVanishAfter == SIM_UNLIMITED);
    ASSERT_FALSE(progress.m_listReports.empty());
    EXPECT_EQ(progress.m_listReports.front().qwSent, 0u);
    std::uint64_t qwLast = 0;
    for (std::size_t i = 0; i < progress.m_listReports.size(); ++i) {
        const STransferProgress& p = progress.m_listReports[i];
        EXPECT_EQ(p.qwTotal, c.cb) << i;
        EXPECT_EQ(p.nSettleSecondsLeft, -1) << i;
        if (i > 0) {
            EXPECT_GT(p.qwSent, qwLast) << i;
            EXPECT_LE(p.qwSent - qwLast, CB_TRANSFER_PIECE) << i;
        }
        const bool bLast = i + 1 == progress.m_listReports.size();
        if (!bLast || !bSent) {
            EXPECT_LT(p.qwSent, p.qwTotal) << i;
        }
        qwLast = p.qwSent;
    }
    if (bSent) {
        EXPECT_EQ(progress.m_listReports.back().qwSent, c.cb);
        EXPECT_EQ(progress.m_listReports.size(), 1 + (c.cb + CB_TRANSFER_PIECE - 1) / CB_TRANSFER_PIECE);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressTest,
                         testing::Values(ProgressCase{1, SIM_UNLIMITED}, ProgressCase{2048, SIM_UNLIMITED},
                                         ProgressCase{5000, SIM_UNLIMITED}, ProgressCase{40 * 2048 + 7, SIM_UNLIMITED},
                                         ProgressCase{CB_LARGE, 3000}));

// The worker, as the progress pop-up runs it.
class SendFirmwareProcTest : public TransferTest {
protected:
    void UsePackage(std::size_t cb) { ASSERT_TRUE(JoinText(m_app.m_szFirmwareFile, {WritePackage(cb)})); }

    CAppState m_app;
};

TEST_F(SendFirmwareProcTest, SendsAndWaitsTheSettleTime)
{
    UsePackage(5000);
    CSimMachine machine;
    machine.Plug();
    const CTunableScope settle(g_TransferSettleTime, 300);
    CDebugCapture capture;
    const auto tpStart = std::chrono::steady_clock::now();
    EXPECT_EQ(SendFirmwareProc(m_app), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - tpStart, 300ms);
    EXPECT_EQ(machine.ByteCount(), 5000u);
    EXPECT_EQ(capture.Text(), L"5000 bytes send\n");
}

// After the last byte the settle wait is its own phase: the bar stays full
// and the seconds left count down to 0, each told when it begins.
TEST_F(SendFirmwareProcTest, SettleWaitIsToldSecondBySecond)
{
    UsePackage(5000);
    CSimMachine machine;
    machine.Plug();
    const CTunableScope settle(g_TransferSettleTime, 2300);
    CRecordedProgress progress;
    const int nResult = SendFirmware(m_app.m_szFirmwareFile, &progress, {});
    EXPECT_EQ(nResult, 1);
    const auto& list = progress.m_listReports;
    const auto itLastByte = std::find_if(
        list.begin(), list.end(), [](const STransferProgress& p) { return p.qwTotal != 0 && p.qwSent == p.qwTotal; });
    ASSERT_NE(itLastByte, list.end());
    const std::size_t iLastByte = static_cast<std::size_t>(itLastByte - list.begin());
    std::vector<std::int64_t> listSeconds;
    for (std::size_t i = iLastByte + 1; i < list.size(); ++i) {
        EXPECT_EQ(list[i].qwSent, 5000u);
        EXPECT_EQ(list[i].qwTotal, 5000u);
        listSeconds.push_back(list[i].nSettleSecondsLeft);
        // "n seconds left" is never told before the wait is down to n.
        const auto msSince = std::chrono::duration_cast<std::chrono::milliseconds>(progress.m_listTimes[i] -
                                                                                   progress.m_listTimes[iLastByte]);
        EXPECT_GE(msSince.count() + 20, 2300 - list[i].nSettleSecondsLeft * 1000) << i;
    }
    EXPECT_EQ(listSeconds, (std::vector<std::int64_t>{3, 2, 1, 0}));
}

// The machine is held from the stream's start to the end of the settle
// wait: while it writes its flash, no other program (another copy of this
// one included) can open it and send it something else.
TEST_F(SendFirmwareProcTest, MachineIsHeldUntilTheSettleWaitEnds)
{
    UsePackage(5000);
    CSimMachine machine;
    machine.Plug();
    const CTunableScope settle(g_TransferSettleTime, 1500);
    class CProbe final : public ITransferProgress {
    public:
        explicit CProbe(CSimMachine& machine) : m_machine(machine) {}
        void OnProgress(const STransferProgress& progress) noexcept override
        {
            if (progress.nSettleSecondsLeft > 0) {
                ++m_nProbes;
                // A channel that was let go shows here within the wait.
                m_bReleased = m_bReleased || m_machine.WaitForConnected(false, 150ms);
            }
        }
        CSimMachine& m_machine;
        int m_nProbes = 0;
        bool m_bReleased = false;
    } probe(machine);
    const int nResult = SendFirmware(m_app.m_szFirmwareFile, &probe, {});
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(probe.m_nProbes, 2);
    EXPECT_FALSE(probe.m_bReleased) << "the machine was let go before the settle wait ended";
    EXPECT_TRUE(machine.WaitForConnected(false, 5s)) << "the machine is still held after the attempt";
    EXPECT_FALSE(MachineLeftAfterLastStream());
}

// A machine that restarts by itself in the settle wait (gone from discovery
// and back before the wait has ended) is noted: the restart watch, which
// starts after the wait, must not wait for a restart that has happened.
TEST_F(SendFirmwareProcTest, RestartInTheSettleWaitIsNoted)
{
    const CTunableScope poll(g_RestartPollPeriod, 20);
    UsePackage(5000);
    CSimMachine machine;
    machine.Plug();
    const CTunableScope settle(g_TransferSettleTime, 1500);
    class CRestart final : public ITransferProgress {
    public:
        void OnProgress(const STransferProgress& progress) noexcept override
        {
            if (progress.nSettleSecondsLeft > 0 && !m_bSettling.exchange(true))
                m_settling.set_value();
        }
        std::atomic<bool> m_bSettling{false};
        std::promise<void> m_settling;
    } restart;
    std::thread power([&] {
        if (restart.m_settling.get_future().wait_for(10s) != std::future_status::ready)
            return;
        machine.Unplug();
        // Back once the settle wait has seen it gone.
        const auto tEnd = std::chrono::steady_clock::now() + 5s;
        while (!MachineLeftAfterLastStream() && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(5ms);
        machine.Plug();
    });
    const int nResult = SendFirmware(m_app.m_szFirmwareFile, &restart, {});
    power.join();
    EXPECT_EQ(nResult, 1);
    EXPECT_TRUE(MachineLeftAfterLastStream());
    // The next attempt starts afresh (on Windows once the machine listens
    // again).
    ASSERT_TRUE(machine.WaitForConnected(false, 5s));
    EXPECT_EQ(SendFirmwareProc(m_app), 1);
    EXPECT_FALSE(MachineLeftAfterLastStream());
}

// A stop (the pop-up going before its worker) ends the stream before its
// next piece: the attempt fails with its line and lets the machine go.
TEST_F(SendFirmwareProcTest, StopEndsTheStreamBeforeItsNextPiece)
{
    UsePackage(5 * CB_TRANSFER_PIECE);
    CSimMachine machine;
    machine.Plug();
    const CTunableScope settle(g_TransferSettleTime, 5000);
    std::stop_source source;
    class CStopAtFirstPiece final : public ITransferProgress {
    public:
        explicit CStopAtFirstPiece(std::stop_source& source) : m_source(source) {}
        void OnProgress(const STransferProgress& progress) noexcept override
        {
            if (progress.qwSent > 0)
                m_source.request_stop();
        }
        std::stop_source& m_source;
    } stopper(source);
    CDebugCapture capture;
    EXPECT_EQ(SendFirmware(m_app.m_szFirmwareFile, &stopper, source.get_token()), 0);
    EXPECT_EQ(capture.Text(), MSG_TRANSFER_STOPPED);
    EXPECT_TRUE(machine.WaitForConnected(false, 5s)) << "the machine is still held after the stop";
    EXPECT_EQ(machine.ByteCount(), CB_TRANSFER_PIECE);
}

// A stop in the settle wait ends it at once: a failed attempt (the restart
// is not watched), and the machine is let go.
TEST_F(SendFirmwareProcTest, StopCutsTheSettleWait)
{
    UsePackage(5000);
    CSimMachine machine;
    machine.Plug();
    const CTunableScope settle(g_TransferSettleTime, 60000);
    std::stop_source source;
    class CStopInTheWait final : public ITransferProgress {
    public:
        explicit CStopInTheWait(std::stop_source& source) : m_source(source) {}
        void OnProgress(const STransferProgress& progress) noexcept override
        {
            if (progress.nSettleSecondsLeft > 0)
                m_source.request_stop();
        }
        std::stop_source& m_source;
    } stopper(source);
    CDebugCapture capture;
    const auto tpStart = std::chrono::steady_clock::now();
    EXPECT_EQ(SendFirmware(m_app.m_szFirmwareFile, &stopper, source.get_token()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - tpStart, 10s) << "the settle wait ran on after the stop";
    EXPECT_EQ(capture.Text(), std::wstring(L"5000 bytes send\n") + MSG_TRANSFER_STOPPED);
    EXPECT_TRUE(machine.WaitForConnected(false, 5s)) << "the machine is still held after the stop";
    EXPECT_EQ(machine.ByteCount(), 5000u);
}

// Outside any fixture: no test before it left a shortened time behind.
TEST(SettleTime, DefaultsToTenSeconds)
{
    EXPECT_EQ(g_TransferSettleTime.Real(), 10000u);
    EXPECT_EQ(g_TransferSettleTime.Get(), g_TransferSettleTime.Real());
}

struct FailCase {
    const char* pszName;
    int nMachines;
    bool bDeletePackage;
    std::size_t nVanishAfter;
    const wchar_t* pszMessage;
};

void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class SendFirmwareFailTest : public SendFirmwareProcTest, public testing::WithParamInterface<FailCase> {};

TEST_P(SendFirmwareFailTest, FailsAtOnceWithItsMessage)
{
    const FailCase& c = GetParam();
    UsePackage(CB_LARGE);
    if (c.bDeletePackage) {
        std::filesystem::remove(m_app.m_szFirmwareFile);
    }
    SSimScenario scenario;
    scenario.nVanishAfterBytes = c.nVanishAfter;
    CSimMachine first(scenario);
    CSimMachine second;
    if (c.nMachines >= 1) {
        first.Plug();
    }
    if (c.nMachines >= 2) {
        second.Plug();
    }
    // A wait after a failure would show here.
    const CTunableScope settle(g_TransferSettleTime, 5000);
    CDebugCapture capture;
    const auto tpStart = std::chrono::steady_clock::now();
    EXPECT_EQ(SendFirmwareProc(m_app), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - tpStart, 4000ms);
    EXPECT_EQ(capture.Text(), c.pszMessage);
    if (c.bDeletePackage) {
        EXPECT_EQ(first.ByteCount(), 0u) << "the machine got something of a package that could not be read";
    }
    if (c.nMachines != 1) {
        // Discovery failed: no channel was opened.
        EXPECT_EQ(first.Connections() + second.Connections(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendFirmwareFailTest,
    testing::Values(FailCase{"no_machine", 0, false, SIM_UNLIMITED,
                             L"[ERROR] USB device can not be found, or, it was found more.\n"},
                    FailCase{"two_machines", 2, false, SIM_UNLIMITED,
                             L"[ERROR] USB device can not be found, or, it was found more.\n"},
                    FailCase{"package_deleted", 1, true, SIM_UNLIMITED,
                             L"[ERROR] Failed to open file.\nThe package could not be read: nothing was sent, and the "
                             L"machine keeps the firmware it has.\n"},
                    FailCase{"machine_vanishes", 1, false, 3000, L"[ERROR] Failed to WRITE USB device.\n"}));

}  // namespace
