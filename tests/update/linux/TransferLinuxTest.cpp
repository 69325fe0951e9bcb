#include "update/Transfer.h"

#include "base/TextBuffer.h"
#include "device/ErrorMessage.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
    EXPECT_EQ(capture.Text(), L"[ERROR] Failed to read file.\n");
}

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

} // namespace
