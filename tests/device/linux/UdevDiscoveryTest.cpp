// Discovery, the version check and the transfer through the real libudev
// enumeration and /dev/usb/lpN nodes, with a testbed that umockdev-run
// builds from the descriptions in umockdev/. Each suite runs in its own
// testbed (see Umockdev.cmake).

#include "base/AppState.h"
#include "base/TextBuffer.h"
#include "device/Device.h"
#include "device/DevicePlatform.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/TempDir.h"
#include "tests/update/TimedCheck.h"
#include "update/Transfer.h"
#include "update/VersionCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::wstring GUID_TAIL = L"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
const std::wstring MACHINE = L"\\\\?\\usb#vid_2f19&pid_0a63#KV0001" + GUID_TAIL;
const std::wstring SECOND = L"\\\\?\\usb#vid_2f19&pid_0a63#KV0002" + GUID_TAIL;
const std::wstring OTHER = L"\\\\?\\usb#vid_04b8&pid_0005#OTHER01" + GUID_TAIL;
const std::wstring NO_SERIAL = L"\\\\?\\usb#vid_2f19&pid_0a63#1-5" + GUID_TAIL;

// Outside a testbed these tests would see the real machine's devices.
class Testbed : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("UMOCKDEV_DIR"), nullptr) << "run under umockdev-run"; }

    static std::wstring Found()
    {
        wchar_t szPath[CCH_MAX_PATH] = {};
        try {
            FindDevicePath(szPath);
        } catch (const CErrorMessage& error) {
            return error.Text();
        }
        return szPath;
    }
};

using OneMachine = Testbed;

TEST_F(OneMachine, IsListedFoundAndOpened)
{
    EXPECT_EQ(EnumDeviceInterfaces(), std::vector<std::wstring>{MACHINE});
    EXPECT_EQ(Found(), MACHINE);
    CUsbChannel device;
    EXPECT_TRUE(device.Open(MACHINE.c_str()));
    EXPECT_TRUE(device.IsOpen());
    // An interface path that is not present opens nothing.
    CUsbChannel other;
    EXPECT_FALSE(other.Open(SECOND.c_str()));
}

using MachineAndOtherPrinter = Testbed;

TEST_F(MachineAndOtherPrinter, OtherVendorIsRejected)
{
    EXPECT_EQ(EnumDeviceInterfaces(), (std::vector<std::wstring>{MACHINE, OTHER}));
    EXPECT_EQ(Found(), MACHINE);
    EXPECT_EQ(ListMachinePaths(), std::vector<std::wstring>{MACHINE});
}

using TwoMachines = Testbed;

TEST_F(TwoMachines, NoneIsChosen)
{
    EXPECT_EQ(EnumDeviceInterfaces(), (std::vector<std::wstring>{MACHINE, SECOND}));
    EXPECT_EQ(Found(), L"[ERROR] USB device can not be found, or, it was found more.\n");
}

using OnlyOtherPrinter = Testbed;

TEST_F(OnlyOtherPrinter, NoMachine)
{
    EXPECT_EQ(EnumDeviceInterfaces(), std::vector<std::wstring>{OTHER});
    EXPECT_EQ(Found(), L"[ERROR] USB device can not be found, or, it was found more.\n");
    int nError = 0;
    EXPECT_EQ(CheckDeviceVersion(&nError), 0);
    EXPECT_EQ(nError, 1);
}

using MachineWithoutSerial = Testbed;

TEST_F(MachineWithoutSerial, InstanceIsTheSysfsNameAndHidNodesAreSkipped)
{
    EXPECT_EQ(EnumDeviceInterfaces(), std::vector<std::wstring>{NO_SERIAL});
    EXPECT_EQ(Found(), NO_SERIAL);
    CUsbChannel device;
    EXPECT_TRUE(device.Open(NO_SERIAL.c_str()));
}

// /dev/usb/lp0 replays umockdev/korvi-v110.script: it expects "FG" and
// answers "KORVI V1.10 S"; a different query ends the testbed with an error.
using VersionCheckOverUsblp = Testbed;

TEST_F(VersionCheckOverUsblp, OlderMachine)
{
    ASSERT_TRUE(JoinText(CAppState::Get().m_szFirmwareVer, {L"V1.20"}));
    int nError = 7;
    EXPECT_EQ(CheckDeviceVersion(&nError), 0);
    EXPECT_EQ(nError, 0);
}

// /dev/usb/lp0 replays umockdev/korvi-stream.script: the 130 bytes of the
// package below, byte for byte, then a "+" that only comes once they
// matched (a mismatch ends the testbed with an error).
using TransferOverUsblp = Testbed;

TEST_F(TransferOverUsblp, PackageArrives)
{
    CTempDir dir;
    std::string strPackage;
    for (int i = 0; i < 130; ++i) {
        strPackage.push_back(static_cast<char>('A' + i % 26));
    }
    const auto path = dir.WriteFile("KORVI_Ver1.30.bin", strPackage);
    CAppState app;
    ASSERT_TRUE(JoinText(app.m_szFirmwareFile, {path.wstring()}));
    const CTunableScope settle(g_TransferSettleTime, 0);
    CDebugCapture capture;
    EXPECT_EQ(SendFirmwareProc(app), 1);
    EXPECT_EQ(capture.Text(), L"130 bytes send\n");
    CUsbChannel device;
    ASSERT_TRUE(device.Open(MACHINE.c_str()));
    device.m_dwReadTimeout = 5000;
    char chMark = 0;
    std::uint32_t dwCount = 0;
    ASSERT_TRUE(device.Read(&chMark, 1, &dwCount));
    EXPECT_EQ(dwCount, 1u);
    EXPECT_EQ(chMark, '+');
}

// /dev/usb/lp0 is a terminal whose other end nobody reads, as a machine
// that stays connected but takes nothing: once the terminal's buffer is
// full a blocking write waits, as on usblp, until the write bound ends it.
// The version query, on a fresh channel, waits the same way.
class StalledUsblp : public Testbed {
protected:
    static constexpr std::chrono::milliseconds BOUND{400};
    static constexpr std::chrono::milliseconds MARGIN{2500};

    CTunableScope m_bound{g_WriteStallTimeout, static_cast<std::uint32_t>(BOUND.count())};

    // Writes 2048-byte pieces on a fresh channel until two in a row fail
    // (far more than any terminal buffer holds): whether they did, and how
    // long the first failing write took. A piece fails once its bound has
    // run out, also when it was taken in part; the terminal may still move
    // bytes between its buffers after that, and the second failure leaves
    // it full for good.
    static bool FillUntilAWriteFails(char chFill, std::chrono::steady_clock::duration& took)
    {
        CUsbChannel device;
        if (!device.Open(MACHINE.c_str())) {
            ADD_FAILURE() << "the node did not open";
            return false;
        }
        const std::vector<std::uint8_t> piece(2048, static_cast<std::uint8_t>(chFill));
        std::size_t cbTaken = 0;
        int nFailedInARow = 0;
        for (int i = 0; i < 4096; ++i) {
            const auto tpStart = std::chrono::steady_clock::now();
            const bool bFailed = !device.Write(piece.data(), 2048);
            if (nFailedInARow == 0) {
                took = std::chrono::steady_clock::now() - tpStart;
            }
            nFailedInARow = bFailed ? nFailedInARow + 1 : 0;
            if (nFailedInARow == 2) {
                return true;
            }
            cbTaken += bFailed ? 0 : 2048;
        }
        ADD_FAILURE() << cbTaken << " bytes taken and no write failed";
        return false;
    }
};

TEST_F(StalledUsblp, WriteAndVersionQueryEndWithinTheBound)
{
    std::chrono::steady_clock::duration took{};
    ASSERT_TRUE(FillUntilAWriteFails('x', took));
    EXPECT_GE(took, BOUND - 50ms);
    EXPECT_LT(took, BOUND + MARGIN);
    ASSERT_TRUE(JoinText(CAppState::Get().m_szFirmwareVer, {L"V1.20"}));
    const auto tookCheck = TimedFailingCheck(L"[ERROR] Failed to WRITE USB device.\n");
    EXPECT_LT(tookCheck, BOUND + MARGIN);
}

// The check runs on the window's thread: with the process-wide bound at
// its 30 s, the query's write ends within the reply's bound.
TEST_F(StalledUsblp, VersionQueryKeepsTheReplyBound)
{
    // Full first: the terminal takes nothing more.
    std::chrono::steady_clock::duration tookFill{};
    ASSERT_TRUE(FillUntilAWriteFails('y', tookFill));
    g_WriteStallTimeout.Restore();
    const CTunableScope reply(g_VersionReplyTimeout, static_cast<std::uint32_t>(BOUND.count()));
    ASSERT_TRUE(JoinText(CAppState::Get().m_szFirmwareVer, {L"V1.20"}));
    const auto tookCheck = TimedFailingCheck(L"[ERROR] Failed to WRITE USB device.\n");
    EXPECT_GE(tookCheck, BOUND - 50ms);
    EXPECT_LT(tookCheck, BOUND + MARGIN);
}

}  // namespace
