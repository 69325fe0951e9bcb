// Why the channel could not open, on Windows: the line names what was
// opened and the system's reason with its number, so a busy device can be
// told from a missing one.

#include "device/Device.h"

#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OpenFailureWin32, MissingDeviceGivesErrorTwo)
{
    CSimMachine machine;
    const std::wstring strGone = machine.NodePath() + L"-gone";
    CUsbChannel device;
    EXPECT_FALSE(device.Open(strGone.c_str()));
    const std::wstring strText = device.OpenFailureText();
    EXPECT_EQ(strText.rfind(L"[ERROR] Cannot open " + strGone + L": ", 0), 0u) << strText;
    EXPECT_NE(strText.find(L" (error 2).\n"), std::wstring::npos) << strText;
}

// The machine's node is held by another channel: busy, not missing.
TEST(OpenFailureWin32, DeviceHeldElsewhereIsBusy)
{
    CSimMachine machine;
    CUsbChannel holder;
    ASSERT_TRUE(holder.Open(machine.NodePath().c_str()));
    CUsbChannel device;
    EXPECT_FALSE(device.Open(machine.NodePath().c_str()));
    const std::wstring strText = device.OpenFailureText();
    EXPECT_EQ(strText.rfind(L"[ERROR] Cannot open " + machine.NodePath() + L": ", 0), 0u) << strText;
    EXPECT_NE(strText.find(L" (error 231).\n"), std::wstring::npos) << strText;
    holder.Close();
    ASSERT_TRUE(machine.WaitForConnected(false, std::chrono::seconds(5)));
    EXPECT_TRUE(device.Open(machine.NodePath().c_str()));
    EXPECT_EQ(device.OpenFailureText(), L"");
}

// The machine is ours while a channel holds it: nobody else may open its
// node for reading or writing (another channel, another copy, another
// program) until the channel closes.
TEST(ExclusiveChannelWin32, NoOtherOpenWhileAChannelHoldsTheNode)
{
    CTempDir dir;
    const std::wstring strNode = dir.WriteFile("lp0").wstring();
    CUsbChannel holder;
    ASSERT_TRUE(holder.Open(strNode.c_str()));
    CUsbChannel device;
    EXPECT_FALSE(device.Open(strNode.c_str()));
    EXPECT_NE(device.OpenFailureText().find(L" (error 32).\n"), std::wstring::npos) << device.OpenFailureText();
    for (const DWORD dwAccess : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
        const HANDLE h =
            ::CreateFileW(strNode.c_str(), dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD dwError = ::GetLastError();
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "another open with access " << std::hex << dwAccess;
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
        else
            EXPECT_EQ(dwError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    holder.Close();
    EXPECT_TRUE(device.Open(strNode.c_str())) << device.OpenFailureText();
}

}  // namespace
