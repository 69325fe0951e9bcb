#include "device/DevicePlatform.h"
#include "device/Discovery.h"

#include "device/ErrorMessage.h"
#include "device/InterfaceSource.h"
#include "tests/support/DebugCapture.h"
#include "update/VersionCheck.h"

#include <gtest/gtest.h>

namespace {

// The platform's own listing: a test machine has no USB printer, so
// SetupAPI lists none and discovery reports it.
TEST(SetupApi, NoPrinterMeansNotFound)
{
    ASSERT_EQ(GetInterfaceSource(), nullptr);
    EXPECT_TRUE(EnumDeviceInterfaces().empty());
    wchar_t szPath[CCH_MAX_PATH] = {};
    try {
        FindDevicePath(szPath);
        ADD_FAILURE() << "no message raised";
    } catch (const CErrorMessage& error) {
        EXPECT_STREQ(error.Text(), L"[ERROR] USB device can not be found, or, it was found more.\n");
    }
    CDebugCapture capture;
    int nError = 0;
    EXPECT_EQ(CheckDeviceVersion(&nError), 0);
    EXPECT_EQ(nError, 1);
    EXPECT_EQ(capture.Text(), L"[ERROR] USB device can not be found, or, it was found more.\n");
}

}  // namespace
