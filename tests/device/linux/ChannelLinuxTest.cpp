// Why the channel could not open, on Linux: the line names what was opened
// and the system's reason, so a busy node, a forbidden one and a missing
// one can be told apart.

#include "device/Device.h"

#include "base/linux/Utf8.h"
#include "tests/support/TempDir.h"
#include "tests/support/linux/Pty.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

const std::wstring UDEV_HINT =
    L"; the udev rule /usr/lib/udev/rules.d/70-quelt.rules gives the user at the local seat access to the machine";

// Opens pszPath as a user who may not touch the node: the thread's file
// system user becomes "nobody" (only its own; as root, that drops the
// right to override file permissions), so a node of mode 0600 is refused.
std::wstring OpenAsNobody(const std::wstring& strPath, bool& bOpened)
{
    std::wstring strText;
    std::thread([&] {
        ::syscall(SYS_setfsuid, 65534);
        CUsbChannel device;
        bOpened = device.Open(strPath.c_str());
        strText = device.OpenFailureText();
    }).join();
    return strText;
}

TEST(OpenFailureLinux, ForbiddenNodeNamesTheUdevRule)
{
    CTempDir dir;
    const auto path = dir.WriteFile("lp0");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    bool bOpened = true;
    const std::wstring strText = OpenAsNobody(path.wstring(), bOpened);
    EXPECT_FALSE(bOpened);
    EXPECT_EQ(strText, L"[ERROR] Cannot open " + path.wstring() + L": Permission denied (EACCES)" + UDEV_HINT + L".\n");
}

struct SReasonCase {
    const char* pszName;
    std::wstring strPath;
    std::wstring strExpected;
};

class OpenFailureReason : public testing::TestWithParam<SReasonCase> {};

TEST_P(OpenFailureReason, LineNamesPathAndReason)
{
    CUsbChannel device;
    EXPECT_FALSE(device.Open(GetParam().strPath.c_str()));
    EXPECT_EQ(device.OpenFailureText(), GetParam().strExpected);
}

const std::wstring ABSENT_MACHINE = L"\\\\?\\usb#vid_2f19&pid_0a63#NOPE#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailureReason,
    testing::Values(SReasonCase{"missing_node", L"/nonexistent/quelt/lp9",
                                L"[ERROR] Cannot open /nonexistent/quelt/lp9: No such file or directory (ENOENT).\n"},
                    SReasonCase{"no_node_for_the_interface", ABSENT_MACHINE,
                                L"[ERROR] Cannot open " + ABSENT_MACHINE + L": No such device (ENODEV).\n"},
                    SReasonCase{"folder", L"/", L"[ERROR] Cannot open /: Is a directory (EISDIR).\n"}),
    [](const testing::TestParamInfo<SReasonCase>& param) { return param.param.pszName; });

// A successful open forgets the last failure.
TEST(OpenFailureLinux, SuccessClearsTheLine)
{
    CTempDir dir;
    const auto path = dir.WriteFile("lp0");
    CUsbChannel device;
    EXPECT_FALSE(device.Open(L"/nonexistent/quelt/lp9"));
    EXPECT_NE(device.OpenFailureText(), L"");
    EXPECT_TRUE(device.Open(path.wstring().c_str()));
    EXPECT_EQ(device.OpenFailureText(), L"");
}

// The machine is ours while a channel holds it: a second channel, of this
// program or of another copy, finds the node busy (usblp allows one open;
// the advisory lock says the same for every other node) until the first
// one closes.
TEST(ExclusiveChannelLinux, SecondOpenFindsTheNodeBusyUntilTheFirstCloses)
{
    CTempDir dir;
    const auto path = dir.WriteFile("lp0");
    CUsbChannel holder;
    ASSERT_TRUE(holder.Open(path.wstring().c_str()));
    CUsbChannel device;
    EXPECT_FALSE(device.Open(path.wstring().c_str()));
    EXPECT_EQ(device.OpenFailureText(), L"[ERROR] Cannot open " + path.wstring() +
                                            L": Device or resource busy (EBUSY); another program is using the "
                                            L"machine.\n");
    // Another process sees the lock too.
    const std::string strCommand = "flock --nonblock --exclusive '" + path.string() + "' true";
    EXPECT_NE(std::system(strCommand.c_str()), 0) << "another process could lock the held node";
    holder.Close();
    EXPECT_EQ(std::system(strCommand.c_str()), 0);
    EXPECT_TRUE(device.Open(path.wstring().c_str()));
    EXPECT_EQ(device.OpenFailureText(), L"");
}

// A machine that stops reading in the middle of a piece: the pty takes part
// of a piece and then nothing more. The piece fails within the bound from
// its start; the part it took does not buy it another bound.
TEST(WriteBoundLinux, PieceTakenInPartFailsWithinOneBound)
{
    constexpr std::chrono::milliseconds BOUND{1000};
    const CTunableScope bound(g_WriteStallTimeout, static_cast<std::uint32_t>(BOUND.count()));
    const CPty pty;
    ASSERT_FALSE(pty.SlavePath().empty());
    CUsbChannel device;
    ASSERT_TRUE(device.Open(WidenUtf8(pty.SlavePath()).c_str())) << device.OpenFailureText();
    // An odd size, so the buffer fills inside a piece.
    const std::string strPiece(2047, 'k');
    std::chrono::steady_clock::duration took{};
    bool bFailed = false;
    std::size_t nPieces = 0;
    for (; nPieces < 4096 && !bFailed; ++nPieces) {
        const auto tpStart = std::chrono::steady_clock::now();
        bFailed = !device.Write(strPiece.data(), static_cast<std::uint32_t>(strPiece.size()));
        took = std::chrono::steady_clock::now() - tpStart;
    }
    ASSERT_TRUE(bFailed) << "the pty took every piece";
    EXPECT_GE(took, BOUND - 50ms);
    EXPECT_LT(took, BOUND + 600ms) << "the failing piece (number " << nPieces << ") took "
                                   << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

}  // namespace
