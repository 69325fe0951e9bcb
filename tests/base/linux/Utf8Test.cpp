/*
 * Checks WidenUtf8 and NarrowUtf8 against each other, on valid text and on bytes that are not
 * UTF-8.
 */
#include "base/linux/Utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, DecodesAndEncodesValidText)
{
    EXPECT_EQ(WidenUtf8("KORVI_Ver1.20.bin"), L"KORVI_Ver1.20.bin");
    EXPECT_EQ(WidenUtf8("\xC3\xA4\xE6\xBC\xA2\xF0\x9F\x98\x80"),
              std::wstring({L'\u00E4', L'\u6F22', static_cast<wchar_t>(0x1F600)}));
    EXPECT_EQ(NarrowUtf8(std::wstring({L'\u00E4', L'\u6F22', static_cast<wchar_t>(0x1F600)})),
              "\xC3\xA4\xE6\xBC\xA2\xF0\x9F\x98\x80");
}

TEST(Utf8, InvalidBytesSurviveARoundTrip)
{
    // These are a stray byte, two cut sequences, an overlong form, an encoded surrogate and lone
    // continuation bytes.
    for (const std::string& bytes : {std::string("a\xFFz"), std::string("\xC3"), std::string("\xE6\xBC"),
                                     std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string("x\x80\x80y")}) {
        const std::wstring wide = WidenUtf8(bytes);
        EXPECT_EQ(NarrowUtf8(wide), bytes);
    }
    // The bad byte becomes 0xDC00 + 0xFF = 0xDCFF, a lone surrogate that valid UTF-8 cannot yield.
    EXPECT_EQ(WidenUtf8("a\xFFz"), std::wstring({L'a', static_cast<wchar_t>(0xDCFF), L'z'}));
}
