/*
 * Checks that JoinText either joins every piece into the fixed buffer or returns false and keeps
 * the old text.
 */
#include "base/TextBuffer.h"

#include <gtest/gtest.h>

#include <string>

TEST(JoinText, FitsExactlyWithTerminator)
{
    // Five characters and the terminator fill all six slots.
    wchar_t sz[6] = {};
    EXPECT_TRUE(JoinText(sz, {L"ab", L"cde"}));
    EXPECT_EQ(std::wstring(sz), L"abcde");
}

TEST(JoinText, NeverCutsAndLeavesTheBufferAlone)
{
    wchar_t sz[5] = {L'o', L'l', L'd', L'\0', L'x'};
    EXPECT_FALSE(JoinText(sz, {L"ab", L"cde"}));
    EXPECT_EQ(std::wstring(sz), L"old");
    EXPECT_FALSE(JoinText(nullptr, 10, {L"a"}));
}
