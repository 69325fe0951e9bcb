// The double-click and held-key rules across a change of face
// (ui/fw/FwPressMemory.h), without windows: presses as the backends stamp
// them.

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

// A key press as the backends give it: bRepeat, the window system
// repeating a key that is held down.
FW_MSG Key(FW_WPARAM nKey, bool bRepeat, unsigned nMsg = FW_WM_KEYDOWN)
{
    return FW_MSG{1, nMsg, nKey, bRepeat ? FW_KF_REPEAT : 0};
}

// What happens between the first press of a key and its repeat.
enum class EBetween { Nothing, NewFace, OtherKey, Forgotten };

struct HELD_KEY_CASE {
    const char* pszName;
    EBetween eBetween;
    FW_MSG first;
    FW_MSG repeat;
    bool bHeldFromEarlierFace;
};
void PrintTo(const HELD_KEY_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class PressMemoryHeldKey : public testing::TestWithParam<HELD_KEY_CASE> {};

TEST_P(PressMemoryHeldKey, ARepeatIsJudgedByTheFaceItsKeyWentDownOn)
{
    const HELD_KEY_CASE& c = GetParam();
    CFwPressMemory memory;
    EXPECT_FALSE(memory.JudgeKey(c.first));
    switch (c.eBetween) {
    case EBetween::Nothing:
        break;
    case EBetween::NewFace:
        memory.NewFace();
        break;
    case EBetween::OtherKey:
        EXPECT_FALSE(memory.JudgeKey(Key(FW_VK_TAB, false)));
        break;
    case EBetween::Forgotten:
        memory.Forget();
        break;
    }
    EXPECT_EQ(memory.JudgeKey(c.repeat), c.bHeldFromEarlierFace);
}

// A held Enter on one screen repeats on the next: the repeats are not
// meant for it. A held Tab on one face is the user's; so is a key pressed
// anew, and a mouse press is no key. A repeat whose first press was never
// seen was held before; a keyboard repeats the last key that went down
// only.
INSTANTIATE_TEST_SUITE_P(
    Cases, PressMemoryHeldKey,
    testing::Values(HELD_KEY_CASE{"RepeatAfterANewFace", EBetween::NewFace, Key(FW_VK_RETURN, false),
                                  Key(FW_VK_RETURN, true), true},
                    HELD_KEY_CASE{"SystemKeyRepeatAfterANewFace", EBetween::NewFace,
                                  Key(FW_VK_F1, false, FW_WM_SYSKEYDOWN), Key(FW_VK_F1, true, FW_WM_SYSKEYDOWN), true},
                    HELD_KEY_CASE{"RepeatOnTheSameFace", EBetween::Nothing, Key(FW_VK_TAB, false), Key(FW_VK_TAB, true),
                                  false},
                    HELD_KEY_CASE{"PressedAnewAfterANewFace", EBetween::NewFace, Key(FW_VK_RETURN, false),
                                  Key(FW_VK_RETURN, false), false},
                    HELD_KEY_CASE{"RepeatOfAKeyOtherThanTheLastOneDown", EBetween::OtherKey, Key(FW_VK_RETURN, false),
                                  Key(FW_VK_RETURN, true), true},
                    HELD_KEY_CASE{"RepeatAfterTheMemoryWasForgotten", EBetween::Forgotten, Key(FW_VK_RETURN, false),
                                  Key(FW_VK_RETURN, true), true},
                    HELD_KEY_CASE{"MouseButtonAfterANewFace", EBetween::NewFace, Key(FW_VK_RETURN, false),
                                  FW_MSG{1, FW_WM_LBUTTONDOWN, 0, FW_KF_REPEAT}, false}),
    [](const testing::TestParamInfo<HELD_KEY_CASE>& p) { return std::string(p.param.pszName); });

}  // namespace
