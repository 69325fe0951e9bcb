// The places the program fills (ArtLayout.h) against the embedded pictures
// of every block: a picture that drew into them would be overdrawn by the
// bar or the version, or hide them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "resources/ArtLayout.h"
#include "resources/ImageStore.h"
#include "tests/resources/ExpectedImages.h"
#include "tests/resources/PixelAccess.h"

namespace {

constexpr std::uint32_t ARGB_WHITE = 0xFFFFFFFFu;

struct CPixels {
    int cx = 0;
    int cy = 0;
    std::vector<std::uint32_t> arr;
    std::uint32_t At(int x, int y) const { return arr[static_cast<std::size_t>(y * cx + x)]; }
};

CPixels Load(unsigned nAbsoluteId)
{
    CPixels px;
    std::unique_ptr<CBitmap> pBitmap = LoadPngBitmap(nAbsoluteId);
    if (pBitmap == nullptr || pBitmap->IsEmpty()) {
        return px;
    }
    px.cx = pBitmap->GetWidth();
    px.cy = pBitmap->GetHeight();
    px.arr = ReadArgbPixels(*pBitmap);
    return px;
}

// Pixels of rc (moved by dx, dy) for which bad() holds, with the first one.
template <typename F>
std::string Offending(const CPixels& px, const ART_RECT& rc, int dx, int dy, F bad)
{
    int n = 0;
    char szFirst[64] = "";
    for (int y = rc.y + dy; y < rc.y + dy + rc.cy; ++y) {
        for (int x = rc.x + dx; x < rc.x + dx + rc.cx; ++x) {
            if (bad(px.At(x, y)) && n++ == 0) {
                std::snprintf(szFirst, sizeof szFirst, " first at %d,%d: %08X", x, y, px.At(x, y));
            }
        }
    }
    return n == 0 ? "" : std::to_string(n) + " pixels" + szFirst;
}

bool Drawn(std::uint32_t p)
{
    return AlphaOf(p) != 0;
}

bool NotWhite(std::uint32_t p)
{
    return p != ARGB_WHITE;
}

ART_RECT Inset(const ART_RECT& rc, int n)
{
    return {rc.x + n, rc.y + n, rc.cx - 2 * n, rc.cy - 2 * n};
}

class ArtLayoutTest : public ::testing::TestWithParam<std::uint16_t> {
protected:
    CPixels Picture(unsigned nRelId) const
    {
        CPixels px = Load(GetParam() + nRelId);
        EXPECT_FALSE(px.arr.empty()) << "image " << nRelId;
        return px;
    }
};

TEST_P(ArtLayoutTest, SendingPopupLeavesTheBarAndItsFiguresOnPlainWhite)
{
    const CPixels msg = Picture(IMG_POP_SENDING);
    const CPixels back = Picture(IMG_POPUP_BACKGROUND);
    ASSERT_FALSE(msg.arr.empty());
    ASSERT_FALSE(back.arr.empty());
    ASSERT_EQ(msg.cx, CX_POPUP_IMAGE);
    ASSERT_EQ(msg.cy, CY_POPUP_IMAGE);
    for (const ART_RECT& rc : {RC_SENDING_BAR, RC_SENDING_FIGURES}) {
        SCOPED_TRACE("rectangle at y " + std::to_string(rc.y));
        EXPECT_EQ(Offending(msg, rc, 0, 0, Drawn), "") << "the message draws there";
        EXPECT_EQ(Offending(back, rc, 0, 0, NotWhite), "") << "the background is not plain there";
    }
}

TEST_P(ArtLayoutTest, SuccessScreenLeavesTheRestartBandFree)
{
    const CPixels updated = Picture(IMG_UPDATED);
    const CPixels back = Picture(IMG_BACKGROUND);
    ASSERT_FALSE(updated.arr.empty());
    ASSERT_FALSE(back.arr.empty());
    EXPECT_EQ(Offending(updated, RC_RESTART_BAND, 0, 0, Drawn), "");
    EXPECT_EQ(Offending(back, RC_RESTART_BAND, 0, 0, NotWhite), "");
}

TEST_P(ArtLayoutTest, VersionBoxIsEmptyWhiteInBothStatesThatShowIt)
{
    // The confirmed band is a picture of the band's own size; not taken is a
    // whole screen with the band at the same place.
    const struct {
        unsigned nId;
        int dx, dy;
    } arrCases[] = {{IMG_RESTART_CONFIRMED, -RC_RESTART_BAND.x, -RC_RESTART_BAND.y}, {IMG_RESTART_NOT_TAKEN, 0, 0}};
    for (const auto& c : arrCases) {
        SCOPED_TRACE("image " + std::to_string(c.nId));
        const CPixels px = Picture(c.nId);
        ASSERT_FALSE(px.arr.empty());
        // Inside the frame the box is opaque white, for the program's digits.
        EXPECT_EQ(Offending(px, Inset(RC_RESTART_VERSION, 4), c.dx, c.dy, NotWhite), "");
        // The frame is drawn: the box shows even before a version is known.
        const int yMid = RC_RESTART_VERSION.y + c.dy + RC_RESTART_VERSION.cy / 2;
        const std::uint32_t frame = px.At(RC_RESTART_VERSION.x + c.dx, yMid);
        EXPECT_EQ(AlphaOf(frame), 255u);
        EXPECT_NE(frame, ARGB_WHITE);
    }
    // Not taken: the box of the version sent beside it, just as empty.
    const CPixels px = Picture(IMG_RESTART_NOT_TAKEN);
    EXPECT_EQ(Offending(px, Inset(RC_RESTART_SENT, 4), 0, 0, NotWhite), "");
    EXPECT_NE(px.At(RC_RESTART_SENT.x, RC_RESTART_SENT.y + RC_RESTART_SENT.cy / 2), ARGB_WHITE);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ArtLayoutTest, ::testing::ValuesIn(ARR_LANG_BASES), [](const auto& tpi) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "base%04X", static_cast<unsigned>(tpi.param));
    return std::string(sz);
});

}  // namespace
