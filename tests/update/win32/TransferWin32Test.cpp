#include "update/Transfer.h"

#include "device/ErrorMessage.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"
#include "update/UpdatePlatform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Another program holds the package open: one that only reads it (a
// virus scanner, a preview) does not stop the transfer; one that may
// write it does, as the package could change while it is read.
struct HolderCase {
    const char* pszName;
    DWORD dwAccess;
    DWORD dwShare;
    bool bSent;
};

void PrintTo(const HolderCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class PackageHeldElsewhere : public testing::TestWithParam<HolderCase> {};

TEST_P(PackageHeldElsewhere, ReadersAreSharedWritersAreNot)
{
    const HolderCase& c = GetParam();
    CTempDir dir;
    const std::wstring strFile = dir.WriteFile("KORVI_Ver1.30.bin", "data").wstring();
    const HANDLE hOther =
        ::CreateFileW(strFile.c_str(), c.dwAccess, c.dwShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hOther, INVALID_HANDLE_VALUE);
    CSimMachine machine;
    std::wstring strMessage;
    try {
        SendFileToDevice(machine.NodePath().c_str(), strFile.c_str());
    } catch (const CErrorMessage& error) {
        strMessage = error.Text();
    }
    ::CloseHandle(hOther);
    EXPECT_EQ(strMessage, c.bSent ? L"" : L"[ERROR] Failed to open file.\n");
    ASSERT_TRUE(machine.WaitForConnected(false, std::chrono::seconds(5)));
    EXPECT_EQ(machine.ByteCount(), c.bSent ? 4u : 0u);
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

INSTANTIATE_TEST_SUITE_P(Table, PackageHeldElsewhere,
                         testing::Values(HolderCase{"reader_sharing_all", GENERIC_READ, SHARE_ALL, true},
                                         HolderCase{"reader_sharing_reads", GENERIC_READ, FILE_SHARE_READ, true},
                                         HolderCase{"writer_sharing_all", GENERIC_WRITE, SHARE_ALL, false},
                                         HolderCase{"reader_sharing_nothing", GENERIC_READ, 0, false}),
                         [](const testing::TestParamInfo<HolderCase>& param) { return param.param.pszName; });

// While the package is open for reading, others may read it and nobody
// may write it.
TEST(PackageFileWin32, OpenLetsOthersReadButNotWrite)
{
    CTempDir dir;
    const std::wstring strFile = dir.WriteFile("KORVI_Ver1.30.bin", "data").wstring();
    CPackageFile file;
    ASSERT_TRUE(file.Open(strFile.c_str()));
    const HANDLE hReader =
        ::CreateFileW(strFile.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(hReader, INVALID_HANDLE_VALUE);
    if (hReader != INVALID_HANDLE_VALUE) {
        ::CloseHandle(hReader);
    }
    const HANDLE hWriter = ::CreateFileW(strFile.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(hWriter, INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (hWriter != INVALID_HANDLE_VALUE) {
        ::CloseHandle(hWriter);
    }
}

// What a stalled machine hides: a host with the channel's two handles
// writes the transfer's 2047 + 1 byte writes (overlapped, so that a write
// the machine does not read can be told from one it did) until one stays
// pending after the machine has done all it will. What the host wrote
// beyond what the machine took is the hidden window.
class HiddenWindowWin32 : public testing::TestWithParam<std::size_t> {};

TEST_P(HiddenWindowWin32, StalledMachineLetsNoWriteCompleteUnread)
{
    const std::size_t nStall = GetParam();
    SSimScenario scenario;
    scenario.nStallAfterBytes = nStall;
    CSimMachine machine(scenario);
    const DWORD dwShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE hWrite = ::CreateFileW(machine.NodePath().c_str(), GENERIC_READ | GENERIC_WRITE, dwShare, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(hWrite, INVALID_HANDLE_VALUE);
    const HANDLE hRead = ::CreateFileW(machine.NodePath().c_str(), GENERIC_READ, dwShare, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(hRead, INVALID_HANDLE_VALUE);
    const HANDLE hDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const std::vector<std::uint8_t> bytes(2047, 0x5A);
    std::size_t cbCompleted = 0;
    bool bPending = false;
    OVERLAPPED ov{};
    for (int i = 0; i < 64 && !bPending; ++i) {
        const DWORD cb = i % 2 == 0 ? 2047 : 1;
        ov = OVERLAPPED{};
        ov.hEvent = hDone;
        ::ResetEvent(hDone);
        DWORD dw = 0;
        if (!::WriteFile(hWrite, bytes.data(), cb, &dw, &ov)) {
            ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
            // The machine reads it all (and it completes), or stops short.
            for (;;) {
                if (::WaitForSingleObject(hDone, 20) == WAIT_OBJECT_0) {
                    break;
                }
                if (machine.ByteCount() >= nStall && machine.WaitForConnected(true, 5s)) {
                    bPending = ::WaitForSingleObject(hDone, 0) != WAIT_OBJECT_0;
                    break;
                }
            }
            if (bPending) {
                break;
            }
            ASSERT_TRUE(::GetOverlappedResult(hWrite, &ov, &dw, FALSE));
        }
        cbCompleted += cb;
    }
    ASSERT_TRUE(bPending) << "the machine never stopped reading";
    EXPECT_EQ(machine.ByteCount(), nStall);
    // A write the machine reads only part of may complete or not.
    const std::size_t cbHidden = cbCompleted > nStall ? cbCompleted - nStall : 0;
    RecordProperty("hidden_bytes", static_cast<int>(cbHidden));
    EXPECT_EQ(cbHidden, SIM_HIDDEN_BYTES);
    // Still connected; the host's going is seen although nothing is read.
    EXPECT_TRUE(machine.WaitForConnected(true, 5s));
    ::CancelIo(hWrite);
    DWORD dw = 0;
    ::GetOverlappedResult(hWrite, &ov, &dw, TRUE);
    ::CloseHandle(hWrite);
    ::CloseHandle(hRead);
    ::CloseHandle(hDone);
    EXPECT_TRUE(machine.WaitForConnected(false, 5s));
}

// Before the first byte, at a write's end, and inside a write.
INSTANTIATE_TEST_SUITE_P(StallAfter, HiddenWindowWin32, testing::Values(0u, 2048u, 3000u));

}  // namespace
