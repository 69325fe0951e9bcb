/*
 * Checks the embedded picture store from id to pixel. Ids are mapped through the language block in
 * CAppState, the mapped resource is loaded as a PNG stream or decoded bitmap, and the outcome is
 * held against the source PNG files, the picture catalogue and the figure strip tables. The block
 * is state shared by the whole program, so tests that use relative ids set it through a scope
 * object that restores it on exit. Other tests cover absent ids, a PNG cut short, off-screen
 * surfaces and the application icon.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "base/AppState.h"
#include "resources/ImageStore.h"
#include "resources/images/FigureStrips.h"
#include "tests/resources/ExpectedImages.h"
#include "tests/resources/PixelAccess.h"

namespace {

// Resource id of the truncated PNG that this test program embeds.
constexpr unsigned ID_TRUNCATED_PNG = 0xFF01;

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Sets the language block for one test and puts the old one back.
class CLangBaseScope {
public:
    // The initialiser list runs before the body, so the old value is saved before it is
    // overwritten. Tests must give the object a name: an unnamed temporary would restore the block
    // at the end of its own statement.
    explicit CLangBaseScope(std::uint16_t wBase) : m_wSaved(CAppState::Get().m_wLangBase)
    {
        CAppState::Get().m_wLangBase = wBase;
    }
    ~CLangBaseScope() { CAppState::Get().m_wLangBase = m_wSaved; }
    // A copy would write the saved value back a second time, perhaps after another scope has set a
    // new one.
    CLangBaseScope(const CLangBaseScope&) = delete;
    CLangBaseScope& operator=(const CLangBaseScope&) = delete;

private:
    std::uint16_t m_wSaved;
};

// Builds the path from the block in hex and the id in two decimal digits: 0x0900 and 4 give
// "/0900/04.png". A file that cannot be opened yields an empty vector, so callers assert that the
// result is not empty before they compare.
std::vector<std::uint8_t> ReadSourceImage(std::uint16_t wBase, unsigned nRelId)
{
    char szName[32];
    std::snprintf(szName, sizeof szName, "/%04X/%02u.png", wBase, nRelId);
    std::ifstream in(std::string(QUELT_IMAGES_DIR) + szName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An absent image becomes an empty vector. Two absent images therefore compare equal, and a test
// for equality has to rule out emptiness first.
std::vector<std::uint8_t> StreamBytes(unsigned nImageId)
{
    std::unique_ptr<CPngStream> pStream = LoadPngStream(nImageId);
    return pStream ? ReadStreamBytes(*pStream) : std::vector<std::uint8_t>{};
}

// Pads to four digits but does not cut: 4 gives "0004", 0x10005 gives "10005". The digits also go
// into test names.
std::string Hex(unsigned n)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04X", n);
    return sz;
}

// ---- MapImageId --------------------------------------------------------

struct MapCase {
    unsigned nImageId;
    std::uint16_t wLangBase;
    std::uint16_t wExpected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// MapCase.
void PrintTo(const MapCase& c, std::ostream* os)
{
    *os << "id" << Hex(c.nImageId) << "_base" << Hex(c.wLangBase);
}

class MapImageIdTest : public ::testing::TestWithParam<MapCase> {};

// The two-argument overload gets the block directly. The one-argument overload is called under a
// scope, so both must agree on the same expected id.
TEST_P(MapImageIdTest, MapsRelativeIdsIntoTheLanguageBlock)
{
    const MapCase& c = GetParam();
    EXPECT_EQ(MapImageId(c.nImageId, c.wLangBase), c.wExpected);
    const CLangBaseScope scope(c.wLangBase);
    EXPECT_EQ(MapImageId(c.nImageId), c.wExpected) << "the overload must read CAppState::Get().m_wLangBase";
}

// Worked values: 99 is 0x63, so block 0x0900 gives 0x0963. 0x50 is 80, still below 100, so it is
// mapped, and 0xFFC0 + 0x50 = 0x10010 is cut to 0x0010. 0x10005 is above the limit, so the block
// is not added and only the low 16 bits remain.
INSTANTIATE_TEST_SUITE_P(Ids, MapImageIdTest,
                         ::testing::Values(MapCase{4, 0x0900, 0x0904}, MapCase{4, 0x6400, 0x6404},
                                           MapCase{4, 0x0400, 0x0404}, MapCase{1, 0x0700, 0x0701},
                                           MapCase{99, 0x0900, 0x0963},
                                           MapCase{100, 0x0900, 100},         // absolute from 100 on
                                           MapCase{0, 0x0900, 0},             // 0 is never mapped
                                           MapCase{0x0901, 0x0700, 0x0901},   // absolute id of another block
                                           MapCase{0x10005, 0x0900, 0x0005},  // cut to 16 bits, not mapped
                                           MapCase{0x50, 0xFFC0, 0x0010}),    // the sum wraps at 16 bits
                         [](const auto& tpi) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique in the suite, hence both the id and the block.
                             return "id" + Hex(tpi.param.nImageId) + "_base" + Hex(tpi.param.wLangBase);
                         });

// ---- Every image of every block ----------------------------------------

// One past the catalogue's last picture.
constexpr unsigned ID_PAST_THE_LAST = [] {
    unsigned nLast = 0;
    // Looks at the whole table, so the catalogue need not be sorted by id.
    for (const PICTURE_INFO& pic : ARR_PICTURES)
        nLast = std::max(nLast, pic.nId);
    return nLast + 1;
}();

// Null when the block has no strip; callers assert on that before use.
const FIGURE_STRIP* StripOf(std::uint16_t wBase)
{
    for (const FIGURE_STRIP& strip : ARR_FIGURE_STRIPS)
        if (strip.wLangBase == wBase)
            return &strip;
    return nullptr;
}

class LanguageBlockTest : public ::testing::TestWithParam<std::uint16_t> {};

// The cells of each row follow one another from the strip's left edge, every
// glyph has one, and the rows lie one under the other with the digits' ink
// inside them.
TEST_P(LanguageBlockTest, FigureStripCellsTileTheirRows)
{
    const FIGURE_STRIP* pStrip = StripOf(GetParam());
    ASSERT_NE(pStrip, nullptr);
    int y = 0;
    for (const FIGURE_ROW& row : pStrip->arrRows) {
        EXPECT_EQ(row.y, y);
        EXPECT_GT(row.cy, 4);
        EXPECT_GE(row.yInkTop, 0);
        EXPECT_LT(row.yInkTop, row.yInkBottom);
        EXPECT_LE(row.yInkBottom, row.cy);
        // x is the running sum of the widths. With cells 10 and 12 wide the starts must be 0, 10
        // and 22, so a gap or an overlap fails at the first cell after it.
        int x = 0;
        for (const FIGURE_CELL& cell : row.arrCells) {
            EXPECT_EQ(cell.x, x);
            EXPECT_GT(cell.cx, 0);
            x += cell.cx;
        }
        y += row.cy;
    }
}

TEST_P(LanguageBlockTest, EveryImageDecodesWithTheSizeAndTransparencyOfItsKind)
{
    // The ids below are relative, so this block decides which language's picture each load
    // returns.
    const CLangBaseScope scope(GetParam());
    for (unsigned nId : ARR_PRESENT_IDS) {
        SCOPED_TRACE("relative id " + std::to_string(nId));
        std::unique_ptr<CBitmap> pBitmap = LoadPngBitmap(nId);
        ASSERT_NE(pBitmap, nullptr);
        ASSERT_FALSE(pBitmap->IsEmpty());
        const PICTURE_INFO* pPicture = FindPicture(nId);
        ASSERT_NE(pPicture, nullptr);
        const EPictureKind kind = pPicture->eKind;
        int nWidth = pPicture->cx;
        int nHeight = pPicture->cy;
        // The size of a figure strip depends on the language, so it comes from the strip table and
        // not from the catalogue entry. A last cell at x 90 with width 10 makes its row 100 wide;
        // the height is the last row's y plus its cy.
        if (kind == EPictureKind::Figures) {
            // As wide as its wider row, its rows one under the other.
            const FIGURE_STRIP* pStrip = StripOf(GetParam());
            ASSERT_NE(pStrip, nullptr);
            nWidth = 0;
            for (const FIGURE_ROW& row : pStrip->arrRows)
                nWidth = std::max(nWidth, row.arrCells[FIG_GLYPHS - 1].x + row.arrCells[FIG_GLYPHS - 1].cx);
            nHeight = pStrip->arrRows[FIGURE_STYLES - 1].y + pStrip->arrRows[FIGURE_STYLES - 1].cy;
        }
        EXPECT_EQ(pBitmap->GetWidth(), nWidth);
        EXPECT_EQ(pBitmap->GetHeight(), nHeight);

        const std::vector<std::uint32_t> arrPixels = ReadArgbPixels(*pBitmap);
        // Has to be fatal: the indexing further down relies on exactly one pixel for each
        // position, and a failed pixel read can return an empty vector.
        ASSERT_EQ(arrPixels.size(), static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight));
        const auto nOpaque =
            std::count_if(arrPixels.begin(), arrPixels.end(), [](std::uint32_t p) { return AlphaOf(p) == 255; });
        const auto nClear =
            std::count_if(arrPixels.begin(), arrPixels.end(), [](std::uint32_t p) { return AlphaOf(p) == 0; });
        // Signed, like the results of count_if, so the comparisons below do not mix signed and
        // unsigned values.
        const auto nTotal = static_cast<std::ptrdiff_t>(arrPixels.size());
        switch (kind) {
        case EPictureKind::Background:
        case EPictureKind::PopupBackground:
        case EPictureKind::Figures:
            EXPECT_EQ(nOpaque, nTotal) << "backgrounds and the glyphs' white are opaque";
            break;
        case EPictureKind::Overlay:
        case EPictureKind::Message:
            // Mostly see-through, but with something drawn on it.
            EXPECT_GT(nClear, nTotal / 2);
            // At least half a percent drawn: a picture of 4000 pixels needs more than 20 opaque
            // ones, next to more than 2000 clear ones.
            EXPECT_GT(nOpaque, nTotal / 200);
            break;
        case EPictureKind::Band:
        case EPictureKind::Face: {
            auto at = [&](int x, int y) { return arrPixels[static_cast<std::size_t>(y * nWidth + x)]; };
            // The first element names the pair type and the other braces take it over. All four
            // corners must be fully clear because the shape is rounded.
            for (const auto& [x, y] : {std::pair{0, 0}, {nWidth - 1, 0}, {0, nHeight - 1}, {nWidth - 1, nHeight - 1}}) {
                EXPECT_EQ(AlphaOf(at(x, y)), 0u) << "corner " << x << "," << y;
            }
            const std::uint32_t edge = at(nWidth / 2, 2);  // top edge, inside the rounding
            EXPECT_EQ(AlphaOf(edge), 255u);
            // In ARGB the low byte is blue and bits 16 to 23 are red. 0xFF2060C0 passes, with blue
            // 0xC0 above red 0x20.
            EXPECT_GT(edge & 0xFF, (edge >> 16) & 0xFF) << "the face (a band's panel) is blue";
            // The clear corners may take up less than a tenth: of 4000 pixels more than 3600 must
            // be opaque.
            EXPECT_GT(nOpaque, nTotal * 9 / 10);
            break;
        }
        }
    }
}

// An id without a resource gives null from both loaders, unlike a damaged picture, which gives an
// empty bitmap.
TEST_P(LanguageBlockTest, SixAndFourteenAreAbsent)
{
    const CLangBaseScope scope(GetParam());
    for (unsigned nId : {6u, 14u}) {
        EXPECT_EQ(LoadPngStream(nId), nullptr) << nId;
        EXPECT_EQ(LoadPngBitmap(nId), nullptr) << nId;
    }
}

TEST_P(LanguageBlockTest, BackgroundsAreTheSameBytesAsInTheEnglishBlock)
{
    const CLangBaseScope scope(GetParam());
    for (unsigned nId : {IMG_BACKGROUND, IMG_POPUP_BACKGROUND}) {
        const std::vector<std::uint8_t> arrBytes = StreamBytes(nId);
        ASSERT_FALSE(arrBytes.empty());
        // 0x0900 + nId is at least 100 and so absolute: it reads the English picture whatever
        // block the scope has set. For the English block itself the picture is compared with
        // itself.
        EXPECT_EQ(arrBytes, StreamBytes(0x0900 + nId)) << nId;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, LanguageBlockTest, ::testing::ValuesIn(ARR_LANG_BASES),
                         [](const auto& tpi) { return "base" + Hex(tpi.param); });

TEST(LanguageBlocks, TextImagesDifferFromTheEnglishOnes)
{
    // A block that merely copied English would pass every size test.
    for (std::uint16_t wBase : ARR_LANG_BASES) {
        // English compared with itself would be equal and fail the check below.
        if (wBase == 0x0900) {
            continue;
        }
        for (unsigned nId : {IMG_TITLE, IMG_CONNECT, IMG_POP_SENDING, IMG_BTN_CANCEL, IMG_RESTART_WAITING,
                             IMG_RESTART_CONFIRMED, IMG_RESTART_NOT_TAKEN}) {
            // Both ids are absolute, such as 0x0701 against 0x0901, so no scope is needed. If both
            // images were missing, the two empty vectors would be equal and fail here too.
            EXPECT_NE(StreamBytes(wBase + nId), StreamBytes(0x0900 + nId)) << Hex(wBase + nId);
        }
    }
}

// ---- Absent and absolute ids -------------------------------------------

struct AbsentCase {
    unsigned nImageId;
    std::uint16_t wLangBase;
};

void PrintTo(const AbsentCase& c, std::ostream* os)
{
    *os << "id" << Hex(c.nImageId) << "_base" << Hex(c.wLangBase);
}

class AbsentImageTest : public ::testing::TestWithParam<AbsentCase> {};

TEST_P(AbsentImageTest, YieldsNull)
{
    const CLangBaseScope scope(GetParam().wLangBase);
    EXPECT_EQ(LoadPngStream(GetParam().nImageId), nullptr);
    EXPECT_EQ(LoadPngBitmap(GetParam().nImageId), nullptr);
}

// 99 is still relative and maps to 0x0963, while 100 is looked up as it stands. 0x0906 is the
// English block's missing id 6, asked for absolutely under another language.
INSTANTIATE_TEST_SUITE_P(Ids, AbsentImageTest,
                         ::testing::Values(AbsentCase{0, 0x0900}, AbsentCase{99, 0x0900}, AbsentCase{100, 0x0900},
                                           AbsentCase{ID_PAST_THE_LAST, 0x0900},
                                           AbsentCase{4, 0x0800},  // a language without a block
                                           AbsentCase{0x0906, 0x0700}),
                         [](const auto& tpi) {
                             return "id" + Hex(tpi.param.nImageId) + "_base" + Hex(tpi.param.wLangBase);
                         });

TEST(AbsoluteIds, EnglishTitleWhateverTheLanguage)
{
    const CLangBaseScope scope(0x0700);
    // The file on disk is the reference, so the test does not depend on the store to say what the
    // English title is.
    const std::vector<std::uint8_t> arrEnglish = ReadSourceImage(0x0900, IMG_TITLE);
    ASSERT_FALSE(arrEnglish.empty());
    EXPECT_EQ(StreamBytes(0x0901), arrEnglish);
    EXPECT_NE(StreamBytes(IMG_TITLE), arrEnglish) << "relative id 1 is the German title";
}

// ---- Streams and decoding ----------------------------------------------

TEST(PngStream, HoldsExactlyTheFileBytesFromTheStart)
{
    // The first pair spells out its types so that the remaining braces convert to them. Each id is
    // relative and needs the scope of its own block.
    for (const auto& [wBase, nId] : {std::pair<std::uint16_t, unsigned>{0x0900, IMG_CONNECT},
                                     {0x0400, IMG_POP_SENDING},
                                     {0x6400, IMG_BTN_TRY_AGAIN}}) {
        const CLangBaseScope scope(wBase);
        const std::vector<std::uint8_t> arrFile = ReadSourceImage(wBase, nId);
        ASSERT_FALSE(arrFile.empty()) << Hex(wBase + nId);
        std::unique_ptr<CPngStream> pStream = LoadPngStream(nId);
        ASSERT_NE(pStream, nullptr);
        const std::vector<std::uint8_t> arrBytes = ReadStreamBytes(*pStream);
        // std::equal below reads eight bytes from the start of arrBytes, so a shorter stream has
        // to stop the test here.
        ASSERT_GE(arrBytes.size(), PNG_SIGNATURE.size());
        EXPECT_TRUE(std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), arrBytes.begin()));
        EXPECT_EQ(arrBytes, arrFile) << Hex(wBase + nId);
    }
}

TEST(PngStream, EachLoadIsAFreshCopy)
{
    std::unique_ptr<CPngStream> pFirst = LoadPngStream(0x0904);
    ASSERT_NE(pFirst, nullptr);
    const std::vector<std::uint8_t> arrFirst = ReadStreamBytes(*pFirst);
    // The first stream has been read and still exists at this point, so a position shared between
    // the two would show up as missing bytes. The id is absolute, so no language scope is needed.
    std::unique_ptr<CPngStream> pSecond = LoadPngStream(0x0904);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(ReadStreamBytes(*pSecond), arrFirst) << "a consumed stream does not affect the next load";
}

TEST(PngDecode, TruncatedPngGivesAnEmptyBitmapNotNull)
{
    std::unique_ptr<CPngStream> pStream = LoadPngStream(ID_TRUNCATED_PNG);
    ASSERT_NE(pStream, nullptr) << "the test program embeds the truncated file";
    // Shows that the resource itself was found and has content, so the empty bitmap below comes
    // from decoding and not from loading.
    EXPECT_FALSE(ReadStreamBytes(*pStream).empty());

    std::unique_ptr<CBitmap> pBitmap = LoadPngBitmap(ID_TRUNCATED_PNG);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_TRUE(pBitmap->IsEmpty());
    EXPECT_EQ(pBitmap->GetWidth(), 0);
    EXPECT_EQ(pBitmap->GetHeight(), 0);
}

// ---- Off-screen bitmaps and the icon -----------------------------------

TEST(CreateArgb, GivesATransparentSurfaceOfThatSize)
{
    std::unique_ptr<CBitmap> pBitmap = CBitmap::CreateArgb(965, 702);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_FALSE(pBitmap->IsEmpty());
    EXPECT_EQ(pBitmap->GetWidth(), 965);
    EXPECT_EQ(pBitmap->GetHeight(), 702);
    const std::vector<std::uint32_t> arrPixels = ReadArgbPixels(*pBitmap);
    ASSERT_EQ(arrPixels.size(), 965u * 702u);
    // 965 by 702 is 677,430 pixels, and a single one with alpha above 0 fails.
    EXPECT_TRUE(std::all_of(arrPixels.begin(), arrPixels.end(), [](std::uint32_t p) { return AlphaOf(p) == 0; }));
}

// A zero or negative side gives null, not a bitmap that reports itself empty.
TEST(CreateArgb, RefusesEmptySizes)
{
    EXPECT_EQ(CBitmap::CreateArgb(0, 10), nullptr);
    EXPECT_EQ(CBitmap::CreateArgb(10, 0), nullptr);
    EXPECT_EQ(CBitmap::CreateArgb(-1, 10), nullptr);
}

TEST(AppIcon, HasFiveSizesAtThirtyTwoBits)
{
    const std::vector<IconImageInfo> arrImages = ReadAppIconImages();
    std::vector<int> arrSizes;
    for (const IconImageInfo& info : arrImages) {
        arrSizes.push_back(info.nSize);
        EXPECT_EQ(info.nBitsPerPixel, 32) << info.nSize;
    }
    // Sorted because the order in which the images are reported is not part of the check. An image
    // of an unexpected shape is listed with a negative size, so it also breaks the comparison.
    std::sort(arrSizes.begin(), arrSizes.end());
    EXPECT_EQ(arrSizes, (std::vector<int>{16, 24, 32, 48, 256}));
}

}  // namespace
