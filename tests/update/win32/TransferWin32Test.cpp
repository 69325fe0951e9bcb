#include "update/Transfer.h"

#include "device/ErrorMessage.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The package opens without sharing: while another program holds it, the
// transfer cannot start.
TEST(TransferWin32, PackageHeldOpenElsewhere)
{
    CTempDir dir;
    const std::wstring strFile = dir.WriteFile("KORVI_Ver1.30.bin", "data").wstring();
    const HANDLE hOther = ::CreateFileW(strFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hOther, INVALID_HANDLE_VALUE);
    CSimMachine machine;
    try {
        SendFileToDevice(machine.NodePath().c_str(), strFile.c_str());
        ADD_FAILURE() << "no message raised";
    } catch (const CErrorMessage& error) {
        EXPECT_STREQ(error.Text(), L"[ERROR] Failed to open file.\n");
    }
    ::CloseHandle(hOther);
    // The machine takes the next open once it saw the channel close.
    ASSERT_TRUE(machine.WaitForConnected(false, std::chrono::seconds(5)));
    EXPECT_TRUE(SendFileToDevice(machine.NodePath().c_str(), strFile.c_str()));
    EXPECT_TRUE(machine.WaitForBytes(4, std::chrono::seconds(5)));
}

} // namespace
