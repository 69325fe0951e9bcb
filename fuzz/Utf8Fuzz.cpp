// The UTF-8 conversion of file names and the environment. Any bytes go to
// text and back exactly; valid UTF-8 decodes to its code points with no
// escape characters; and text made of code points (no surrogates) goes to
// bytes and back exactly.

#include "fuzz/FuzzCheck.h"

#include "base/linux/Utf8.h"

#include <string>

namespace {

// An independent check of well-formed UTF-8 (RFC 3629), counting the
// code points.
bool IsValidUtf8(std::string_view str, std::size_t& nPoints)
{
    nPoints = 0;
    std::size_t i = 0;
    while (i < str.size()) {
        const auto b = static_cast<unsigned char>(str[i]);
        std::size_t n;
        unsigned lo = 0x80, hi = 0xBF;
        if (b <= 0x7F) {
            n = 0;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (n > 0 && i + n >= str.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(str[i + k]);
            const unsigned nLo = k == 1 ? lo : 0x80;
            const unsigned nHi = k == 1 ? hi : 0xBF;
            if (c < nLo || c > nHi) {
                return false;
            }
        }
        i += n + 1;
        ++nPoints;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    const std::string_view strBytes(reinterpret_cast<const char*>(pData), cb);

    // Bytes -> text -> bytes is exact.
    const std::wstring strText = WidenUtf8(strBytes);
    FUZZ_CHECK(NarrowUtf8(strText) == strBytes);
    FUZZ_CHECK(strText.size() <= strBytes.size());

    std::size_t nPoints = 0;
    if (IsValidUtf8(strBytes, nPoints)) {
        FUZZ_CHECK(strText.size() == nPoints);
        for (const wchar_t ch : strText) {
            FUZZ_CHECK(ch < 0xD800 || ch > 0xDFFF);
        }
    } else {
        // Something had to be carried as an escape.
        bool bEscape = false;
        for (const wchar_t ch : strText) {
            bEscape = bEscape || (ch >= 0xDC80 && ch <= 0xDCFF);
        }
        FUZZ_CHECK(bEscape);
    }

    // Code points (every 3 bytes one, surrogates left out) -> bytes -> the
    // same code points.
    std::wstring strPoints;
    for (std::size_t i = 0; i + 3 <= cb; i += 3) {
        const char32_t cp =
            (static_cast<char32_t>(pData[i]) << 16 | static_cast<char32_t>(pData[i + 1]) << 8 | pData[i + 2]) %
            0x110000;
        if (cp < 0xD800 || cp > 0xDFFF) {
            strPoints.push_back(static_cast<wchar_t>(cp));
        }
    }
    FUZZ_CHECK(WidenUtf8(NarrowUtf8(strPoints)) == strPoints);
    return 0;
}
