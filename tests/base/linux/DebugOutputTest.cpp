/*
 * Captures standard error to check that DebugOutput writes wide text as UTF-8 and nothing for
 * null.
 */
#include "base/BasePlatform.h"

#include <gtest/gtest.h>

TEST(DebugOutput, WritesTheTextToStandardErrorAsUtf8)
{
    testing::internal::CaptureStderr();
    DebugOutput(L"[ERROR] Failed to open file.\n");
    DebugOutput(L"\u00E4\n");
    DebugOutput(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] Failed to open file.\n\xC3\xA4\n");
}
