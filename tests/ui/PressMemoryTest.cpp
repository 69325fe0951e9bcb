// The double-click rule across a change of face (ui/fw/FwPressMemory.h),
// without windows: presses as the backends stamp them.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "ui/fw/FwPressMemory.h"

namespace {

constexpr FW_DOUBLE_CLICK DBL{500, 4, 4};

FW_MSG Press(unsigned nMsg, std::uint32_t nTime, int x = 100, int y = 200)
{
    FW_MSG msg{1, nMsg, 0, 0};
    msg.time = nTime;
    msg.xScreen = x;
    msg.yScreen = y;
    return msg;
}

TEST(PressMemory, ADoubleClickOnOneFaceIsNotJudged)
{
    CFwPressMemory memory;
    EXPECT_FALSE(memory.Judge(Press(FW_WM_LBUTTONDOWN, 1000), DBL));
    EXPECT_FALSE(memory.Judge(Press(FW_WM_LBUTTONDBLCLK, 1100), DBL));
}

TEST(PressMemory, TheSecondPressAfterANewFaceEndsTheDoubleClickBegunBefore)
{
    CFwPressMemory memory;
    EXPECT_FALSE(memory.Judge(Press(FW_WM_LBUTTONDOWN, 1000), DBL));
    memory.NewFace();
    // Another window may take it, and the system may call it a plain press.
    EXPECT_TRUE(memory.Judge(Press(FW_WM_LBUTTONDOWN, 1150), DBL));
    // The pair is done: a third press starts anew.
    EXPECT_FALSE(memory.Judge(Press(FW_WM_LBUTTONDOWN, 1300), DBL));
}

TEST(PressMemory, FrameAndClientPressesOfOneButtonPair)
{
    CFwPressMemory memory;
    EXPECT_FALSE(memory.Judge(Press(FW_WM_NCLBUTTONDOWN, 1000), DBL));
    memory.NewFace();
    EXPECT_TRUE(memory.Judge(Press(FW_WM_LBUTTONDBLCLK, 1200), DBL));
}

struct APART_CASE {
    const char* pszName;
    FW_MSG second;
};
void PrintTo(const APART_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class PressMemoryApart : public testing::TestWithParam<APART_CASE> {};

// No double click: a second press too late, too far, of another button,
// a key, or one the window system did not stamp.
TEST_P(PressMemoryApart, IsAPressOfItsOwn)
{
    CFwPressMemory memory;
    EXPECT_FALSE(memory.Judge(Press(FW_WM_LBUTTONDOWN, 1000), DBL));
    memory.NewFace();
    EXPECT_FALSE(memory.Judge(GetParam().second, DBL));
}

INSTANTIATE_TEST_SUITE_P(Cases, PressMemoryApart,
                         testing::Values(APART_CASE{"TooLate", Press(FW_WM_LBUTTONDOWN, 1501)},
                                         APART_CASE{"TooFarRight", Press(FW_WM_LBUTTONDOWN, 1100, 103)},
                                         APART_CASE{"TooFarUp", Press(FW_WM_LBUTTONDOWN, 1100, 100, 197)},
                                         APART_CASE{"RightButton", Press(FW_WM_RBUTTONDOWN, 1100)},
                                         APART_CASE{"Key", Press(FW_WM_KEYDOWN, 1100)},
                                         APART_CASE{"NoTime", Press(FW_WM_LBUTTONDOWN, 0)},
                                         APART_CASE{"Earlier", Press(FW_WM_LBUTTONDOWN, 999)}),
                         [](const testing::TestParamInfo<APART_CASE>& p) { return std::string(p.param.pszName); });

TEST(PressMemory, AtTheEdgesOfTheSystemsTimeAndRectangleItIsStillADoubleClick)
{
    CFwPressMemory memory;
    EXPECT_FALSE(memory.Judge(Press(FW_WM_LBUTTONDOWN, 0xFFFFFF00u), DBL));
    memory.NewFace();
    // 500 ms later across the clock's wrap, 2 pixels off each way.
    EXPECT_TRUE(memory.Judge(Press(FW_WM_LBUTTONDOWN, 0xFFFFFF00u + 500u, 102, 198), DBL));
}

TEST(PressMemory, ForgottenItJudgesNothing)
{
    CFwPressMemory memory;
    EXPECT_FALSE(memory.Judge(Press(FW_WM_LBUTTONDOWN, 1000), DBL));
    memory.NewFace();
    memory.Forget();
    EXPECT_FALSE(memory.Judge(Press(FW_WM_LBUTTONDOWN, 1100), DBL));
}

}  // namespace
