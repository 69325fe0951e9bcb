// Why the channel could not open, on Windows: the line names what was
// opened and the system's reason with its number, so a busy device can be
// told from a missing one.

#include "device/Device.h"

#include "tests/support/SimMachine.h"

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

}  // namespace
