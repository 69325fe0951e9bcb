/*
 * Checks how ChooseLangBase turns a 16-bit language id into the base of a language block. A table
 * pins the result for chosen ids, then two sweeps over all 65536 ids check the form and number of
 * the results and compare them with the blocks listed in the image catalogue. The sweeps cover ids
 * that the table leaves out.
 */
#include "app/Language.h"
#include "resources/ImageCatalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>

namespace {

// A language id and the block expected for it. For a supported language the block is the id's low
// byte moved into the high byte: 0x0416 and 0x0816 both give 0x1600. The fallback rows break this
// pattern, as 0x0408 gives 0x0900.
struct LangCase {
    std::uint16_t wLangId;
    std::uint16_t wBase;
};

// GoogleTest finds this overload by argument type and prints the id in hex instead of the struct's
// raw bytes.
void PrintTo(const LangCase& c, std::ostream* os)
{
    *os << "0x" << std::hex << c.wLangId;
}

class ChooseLangBaseTest : public testing::TestWithParam<LangCase> {};

TEST_P(ChooseLangBaseTest, MapsLanguageIdToBlock)
{
    EXPECT_EQ(ChooseLangBase(GetParam().wLangId), GetParam().wBase) << std::hex << GetParam().wLangId;
}

INSTANTIATE_TEST_SUITE_P(Table, ChooseLangBaseTest,
                         testing::Values(LangCase{0x0409, 0x0900}, LangCase{0x0809, 0x0900}, LangCase{0x0407, 0x0700},
                                         // Both Chinese scripts and both Portuguese countries share a block.
                                         LangCase{0x0804, 0x0400}, LangCase{0x0404, 0x0400}, LangCase{0x0C04, 0x0400},
                                         LangCase{0x0416, 0x1600}, LangCase{0x0816, 0x1600}, LangCase{0x0405, 0x0500},
                                         LangCase{0x0406, 0x0600}, LangCase{0x0C0A, 0x0A00}, LangCase{0x040C, 0x0C00},
                                         LangCase{0x0410, 0x1000}, LangCase{0x0411, 0x1100}, LangCase{0x0412, 0x1200},
                                         LangCase{0x0413, 0x1300}, LangCase{0x0415, 0x1500}, LangCase{0x0419, 0x1900},
                                         LangCase{0x041D, 0x1D00}, LangCase{0x041E, 0x1E00}, LangCase{0x041F, 0x1F00},
                                         LangCase{0x0421, 0x2100}, LangCase{0x0464, 0x6400},
                                         // Unsupported and neutral languages fall back to English.
                                         LangCase{0x040E, 0x0900}, LangCase{0x0408, 0x0900}, LangCase{0x0000, 0x0900},
                                         LangCase{0x0401, 0x0900}, LangCase{0x00FF, 0x0900}, LangCase{0x0465, 0x0900}));

TEST(ChooseLangBase, EveryIdGivesOneOfNineteenBlocksWithZeroLowByte)
{
    std::set<std::uint16_t> blocks;
    // The counter is wider than the id because a 16-bit one would wrap from 0xFFFF to 0 and never
    // end the loop.
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
        const std::uint16_t wBase = ChooseLangBase(static_cast<std::uint16_t>(id));
        EXPECT_EQ(wBase & 0xFF, 0) << id;
        blocks.insert(wBase);
    }
    // The set drops duplicates, so its size is the number of distinct blocks.
    EXPECT_EQ(blocks.size(), 19u);
}

TEST(ChooseLangBase, GivesExactlyTheBlocksThatHavePictures)
{
    // A block without pictures would show nothing; pictures no language
    // reaches are dead weight in every program.
    std::set<std::uint16_t> setChosen;
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
        setChosen.insert(ChooseLangBase(static_cast<std::uint16_t>(id)));
    }
    const std::set<std::uint16_t> setPictured(std::begin(ARR_IMAGE_LANGUAGE_BLOCKS),
                                              std::end(ARR_IMAGE_LANGUAGE_BLOCKS));
    // Set equality fails both for a chosen block without pictures and for a pictured block that no
    // id reaches.
    EXPECT_EQ(setChosen, setPictured);
}

}  // namespace
