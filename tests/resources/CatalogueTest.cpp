// The committed picture files themselves, read from the source tree: what
// decoding cannot show (the stored pixel format) and their total size, which
// every program embeds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/resources/ExpectedImages.h"

namespace {

// Budget of all pictures together: each program carries every one of them
// (scripts/make-artwork holds the generator to the same figure).
constexpr std::size_t CB_PICTURE_BUDGET = 7000000;

std::string PicturePath(std::uint16_t wBase, unsigned nRelId)
{
    char szName[32];
    std::snprintf(szName, sizeof szName, "/%04X/%02u.png", wBase, nRelId);
    return std::string(QUELT_IMAGES_DIR) + szName;
}

std::vector<std::uint8_t> ReadPicture(std::uint16_t wBase, unsigned nRelId)
{
    std::ifstream in(PicturePath(wBase, nRelId), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& arrBytes, std::size_t nAt)
{
    return (std::uint32_t{arrBytes[nAt]} << 24) | (std::uint32_t{arrBytes[nAt + 1]} << 16) |
           (std::uint32_t{arrBytes[nAt + 2]} << 8) | std::uint32_t{arrBytes[nAt + 3]};
}

class PictureFileTest : public ::testing::TestWithParam<std::uint16_t> {};

// The header, not the decoder: a decoder turns a palette or grey picture
// into the same pixels, but the catalogue fixes 8-bit RGBA (colour type 6).
TEST_P(PictureFileTest, EveryPictureIsStoredAsEightBitRgba)
{
    for (unsigned nId : ARR_PRESENT_IDS) {
        SCOPED_TRACE(PicturePath(GetParam(), nId));
        const std::vector<std::uint8_t> arrBytes = ReadPicture(GetParam(), nId);
        ASSERT_GE(arrBytes.size(), 33u);
        const std::array<std::uint8_t, 8> arrSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_TRUE(std::equal(arrSignature.begin(), arrSignature.end(), arrBytes.begin()));
        EXPECT_EQ(BigEndian32(arrBytes, 8), 13u) << "IHDR length";
        EXPECT_EQ(std::string(arrBytes.begin() + 12, arrBytes.begin() + 16), "IHDR");
        EXPECT_EQ(arrBytes[24], 8) << "bit depth";
        EXPECT_EQ(arrBytes[25], 6) << "colour type";
        EXPECT_EQ(arrBytes[28], 0) << "interlace";
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, PictureFileTest, ::testing::ValuesIn(ARR_LANG_BASES), [](const auto& tpi) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "base%04X", static_cast<unsigned>(tpi.param));
    return std::string(sz);
});

TEST(PictureFiles, AllTogetherStayWithinTheirBudget)
{
    std::size_t cbTotal = 0;
    for (std::uint16_t wBase : ARR_LANG_BASES) {
        for (unsigned nId : ARR_PRESENT_IDS) {
            const std::size_t cb = ReadPicture(wBase, nId).size();
            ASSERT_GT(cb, 0u) << PicturePath(wBase, nId);
            cbTotal += cb;
        }
    }
    EXPECT_LE(cbTotal, CB_PICTURE_BUDGET);
}

}  // namespace
