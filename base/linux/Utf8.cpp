/*
 * Converts one character at a time in both directions. Widening turns a byte that starts no valid
 * sequence into a lone low surrogate, and narrowing turns that back into the byte. The decoder
 * refuses encoded surrogates, so in widened text such a character can only stand for an
 * undecodable byte.
 */
#include "base/linux/Utf8.h"

#include <cstdint>

namespace {

constexpr char32_t ESCAPE_BASE = 0xDC00;

// Length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t DecodeOne(std::string_view s, char32_t& cp)
{
    // Reads the first byte unchecked, so s must not be empty.
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    // Smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1Fu;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0Fu;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::wstring WidenUtf8(std::string_view strBytes)
{
    std::wstring out;
    out.reserve(strBytes.size());
    while (!strBytes.empty()) {
        char32_t cp = 0;
        std::size_t n = DecodeOne(strBytes, cp);
        if (n == 0) {
            // Byte FF becomes U+DCFF. ASCII bytes always decode, so the result is never below
            // U+DC80. Only this byte is consumed, and decoding resumes at the next one.
            cp = ESCAPE_BASE + static_cast<unsigned char>(strBytes[0]);
            n = 1;
        }
        out += static_cast<wchar_t>(cp);
        strBytes.remove_prefix(n);
    }
    return out;
}

std::string NarrowUtf8(std::wstring_view strText)
{
    std::string out;
    out.reserve(strText.size());
    for (wchar_t wc : strText) {
        const auto cp = static_cast<char32_t>(wc);
        // Must come before the surrogate test, whose range includes these values; otherwise
        // escaped bytes would go out as U+FFFD and the file name would be lost.
        if (cp >= ESCAPE_BASE + 0x80 && cp <= ESCAPE_BASE + 0xFF) {
            out += static_cast<char>(cp - ESCAPE_BASE);
        } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}
