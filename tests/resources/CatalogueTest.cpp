// The screen catalogue against the pictures the program is known by, and
// the committed picture files themselves, read from the source tree: that
// the folders hold the catalogue's pictures, what decoding cannot show (the
// stored pixel format) and their total size, which every program embeds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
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

TEST(ScreenCatalogue, HoldsTheKnownPicturesAsWrittenThere)
{
    for (const KNOWN_PICTURE& known : ARR_KNOWN_PICTURES) {
        SCOPED_TRACE(known.pszName);
        const PICTURE_INFO* pPicture = FindPicture(known.nId);
        ASSERT_NE(pPicture, nullptr);
        EXPECT_STREQ(pPicture->pszName, known.pszName);
        EXPECT_EQ(pPicture->eKind, known.eKind);
        EXPECT_EQ(pPicture->cx, known.cx);
        EXPECT_EQ(pPicture->cy, known.cy);
    }
    EXPECT_EQ(IMG_TITLE, 1u);
    EXPECT_EQ(IMG_BOOT_MODE, 7u);
    EXPECT_EQ(IMG_POP_SENDING, 16u);
    EXPECT_EQ(IMG_BTN_TRY_AGAIN, 20u);
    // Relative ids, below the text table's 99; 6 and 14 stay free.
    std::set<unsigned> setIds;
    for (const PICTURE_INFO& pic : ARR_PICTURES) {
        EXPECT_TRUE(setIds.insert(pic.nId).second) << pic.pszName << " twice";
        EXPECT_GE(pic.nId, 1u) << pic.pszName;
        EXPECT_LE(pic.nId, 98u) << pic.pszName;
        EXPECT_NE(pic.nId, 6u);
        EXPECT_NE(pic.nId, 14u);
    }
}

// Each language's folder holds the catalogue's pictures and nothing else,
// and there is a folder for each language and no other.
TEST(PictureFiles, EachBlockFolderHoldsTheCataloguesPictures)
{
    namespace fs = std::filesystem;
    std::set<std::string> setBlocks;
    std::set<std::string> setExpectedBlocks;
    for (const std::uint16_t wBase : ARR_LANG_BASES) {
        char szBlock[8];
        std::snprintf(szBlock, sizeof szBlock, "%04X", wBase);
        setExpectedBlocks.insert(szBlock);
    }
    std::set<std::string> setExpectedFiles;
    for (const unsigned nId : ARR_PRESENT_IDS) {
        char szFile[16];
        std::snprintf(szFile, sizeof szFile, "%02u.png", nId);
        setExpectedFiles.insert(szFile);
    }
    for (const fs::directory_entry& block : fs::directory_iterator(QUELT_IMAGES_DIR)) {
        if (!block.is_directory())
            continue;
        const std::string strBlock = block.path().filename().string();
        setBlocks.insert(strBlock);
        std::set<std::string> setFiles;
        for (const fs::directory_entry& file : fs::directory_iterator(block.path()))
            setFiles.insert(file.path().filename().string());
        EXPECT_EQ(setFiles, setExpectedFiles) << strBlock;
    }
    EXPECT_EQ(setBlocks, setExpectedBlocks);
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
