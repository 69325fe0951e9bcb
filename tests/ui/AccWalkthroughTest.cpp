// What a screen-reader user hears: the demo's success scenario pressed
// through with real Enter presses, its windows read at every step from
// another process through the platform's accessibility interface
// (tests/ui/AccReader.h). The language is the one this run's environment
// names (LC_ALL), as the program takes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "resources/ImageIds.h"
#include "tests/ui/AccReader.h"
#include "ui/AccessibleTexts.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The first window whose tree satisfies the test, read over and over until
// one does or the time is up; the windows last read, for the message.
std::optional<AccTree> AwaitWindow(CAccProgram& program, const std::function<bool(const AccTree&)>& fnWanted,
                                   Clock::duration timeout, std::vector<AccTree>& listLast)
{
    const Clock::time_point tEnd = Clock::now() + timeout;
    do {
        listLast = program.ReadWindows();
        for (const AccTree& tree : listLast)
            if (!tree.empty() && fnWanted(tree))
                return tree;
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < tEnd);
    return std::nullopt;
}

TEST(AccReader, ReadsTheProgramsShownWindowsAndTheirObjects)
{
    CAccProgram program(QUELT_DEMO_EXE, {"--scenario", "success"});
    ASSERT_TRUE(program.Started());
    std::vector<AccTree> listLast;
    // The title shows by itself, then the connect screen: a window of
    // several objects (its shown buttons).
    const std::optional<AccTree> window = AwaitWindow(
        program, [](const AccTree& tree) { return tree.size() >= 2; }, 60s, listLast);
    ASSERT_TRUE(window.has_value()) << "the program's windows read:\n"
                                    << DescribeWindows(listLast) << "its output:\n"
                                    << (program.Wait(0), program.Output());
    std::cout << "the program's window:\n" << DescribeTree(*window);
    EXPECT_EQ(window->front().nDepth, 0);
    for (std::size_t i = 1; i < window->size(); ++i)
        EXPECT_GT((*window)[i].nDepth, 0) << DescribeTree(*window);
}

// The languages this test runs in, by the locale the run names; the
// connect screen's heading in each is the acceptance example, the one text
// written here: every other expected text comes from the program's table.
struct SLanguage {
    const char* pszLocale;
    std::uint16_t wLangBase;
    const char* pszConnectHead;
};
constexpr SLanguage LANGUAGES[] = {
    {"en_US.UTF-8", 0x0900, "Connect the machine"},
    {"de_DE.UTF-8", 0x0700, "Schneideplotter anschließen"},
};

const SLanguage* LanguageOfThisRun()
{
    const char* pszLocale = std::getenv("LC_ALL");
    for (const SLanguage& lang : LANGUAGES)
        if (pszLocale != nullptr && std::string(pszLocale) == lang.pszLocale)
            return &lang;
    return nullptr;
}

std::string Utf8(const std::wstring& str)
{
    std::string strOut;
    for (std::size_t i = 0; i < str.size(); ++i) {
        auto ch = static_cast<std::uint32_t>(str[i]);
        // UTF-16 (Windows): a surrogate pair is one character.
        if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < str.size()) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (static_cast<std::uint32_t>(str[++i]) - 0xDC00);
        }
        if (ch < 0x80) {
            strOut += static_cast<char>(ch);
        } else if (ch < 0x800) {
            strOut += static_cast<char>(0xC0 | (ch >> 6));
            strOut += static_cast<char>(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            strOut += static_cast<char>(0xE0 | (ch >> 12));
            strOut += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            strOut += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            strOut += static_cast<char>(0xF0 | (ch >> 18));
            strOut += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
            strOut += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            strOut += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return strOut;
}

std::vector<std::string> ButtonNames(const AccTree& tree)
{
    std::vector<std::string> listNames;
    for (const SAccNode& node : tree)
        if (node.eRole == EAccRole::Button)
            listNames.push_back(node.strName);
    std::sort(listNames.begin(), listNames.end());
    return listNames;
}

std::vector<std::string> Sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

const SAccNode* ProgressOf(const AccTree& tree)
{
    for (const SAccNode& node : tree)
        if (node.eRole == EAccRole::ProgressBar)
            return &node;
    return nullptr;
}

class AccWalkthrough : public testing::Test {
protected:
    void SetUp() override
    {
        m_pLanguage = LanguageOfThisRun();
        ASSERT_NE(m_pLanguage, nullptr) << "LC_ALL names none of this test's languages";
        m_wLangBase = m_pLanguage->wLangBase;
    }

    struct SSpeech {
        std::string strName;
        std::string strDescription;
    };
    SSpeech Speech(unsigned nTextImage) const
    {
        const SAccessibleText text = ScreenSpeech(nTextImage, m_wLangBase);
        return {Utf8(text.strName), Utf8(text.strDescription)};
    }
    std::string Label(unsigned nFaceImage) const { return Utf8(ButtonSpeech(nFaceImage, m_wLangBase)); }

    // The window named strName once the program shows it; its tree is
    // printed, as a screen reader's user would hear it.
    std::optional<AccTree> AwaitNamed(CAccProgram& program, const std::string& strName)
    {
        std::optional<AccTree> window = AwaitWindow(
            program, [&](const AccTree& tree) { return tree.front().strName == strName; }, 60s, m_listLast);
        if (window)
            std::cout << DescribeTree(*window);
        else
            ADD_FAILURE() << "no window is named \"" << strName << "\"; the program's windows read:\n"
                          << DescribeWindows(m_listLast);
        return window;
    }

    // Enter once the program's window has the keyboard (Windows: is in
    // the foreground).
    static bool PressEnterWhenFocused(CAccProgram& program)
    {
        const Clock::time_point tEnd = Clock::now() + 10s;
        while (!program.PressEnter()) {
            if (Clock::now() >= tEnd)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    const SLanguage* m_pLanguage = nullptr;
    std::uint16_t m_wLangBase = 0;
    std::vector<AccTree> m_listLast;
};

TEST_F(AccWalkthrough, SuccessScenarioIsHeardScreenByScreen)
{
    // The acceptance examples are what the table holds.
    const std::string strOk = Label(IMG_BTN_OK);
    EXPECT_EQ(Speech(IMG_CONNECT).strName, m_pLanguage->pszConnectHead);
    EXPECT_EQ(strOk, "OK");

    CAccProgram program(QUELT_DEMO_EXE, {"--scenario", "success"});
    ASSERT_TRUE(program.Started());

    // The title ends by itself. The connect screen: its heading and body,
    // its one button.
    std::optional<AccTree> screen = AwaitNamed(program, m_pLanguage->pszConnectHead);
    ASSERT_TRUE(screen);
    // A window's role, which screen readers announce on activation (not a
    // filler or a client area).
    EXPECT_EQ(screen->front().eRole, EAccRole::Window) << "its role: " << screen->front().strRole;
    EXPECT_EQ(screen->front().strDescription, Speech(IMG_CONNECT).strDescription);
    EXPECT_EQ(ButtonNames(*screen), std::vector<std::string>{"OK"}) << DescribeTree(*screen);
    ASSERT_TRUE(PressEnterWhenFocused(program));

    // Ready to update: OK and CANCEL, each named as its face.
    screen = AwaitNamed(program, Speech(IMG_CONFIRM).strName);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->front().strDescription, Speech(IMG_CONFIRM).strDescription);
    EXPECT_EQ(ButtonNames(*screen), Sorted({strOk, Label(IMG_BTN_CANCEL)})) << DescribeTree(*screen);
    ASSERT_TRUE(PressEnterWhenFocused(program));

    // The pop-up that asks to switch the machine off, over the screen.
    screen = AwaitNamed(program, Speech(IMG_POP_POWER_OFF).strName);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->front().strDescription, Speech(IMG_POP_POWER_OFF).strDescription);
    EXPECT_EQ(ButtonNames(*screen), std::vector<std::string>{strOk}) << DescribeTree(*screen);
    ASSERT_TRUE(PressEnterWhenFocused(program));

    // Update mode, then the sending pop-up.
    screen = AwaitNamed(program, Speech(IMG_BOOT_MODE).strName);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->front().strDescription, Speech(IMG_BOOT_MODE).strDescription);
    ASSERT_TRUE(PressEnterWhenFocused(program));
    const SSpeech sending = Speech(IMG_POP_SENDING);
    screen = AwaitNamed(program, sending.strName);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->front().strDescription, sending.strDescription);

    // While it shows, a progress bar with a whole percent that only grows
    // and ends full. The demo holds it at the start and halfway for a
    // moment each: a loaded machine's reader may first come when it is
    // full, so how many values are heard is not asked.
    // A read as the pop-up closes may find its objects half gone; a bar
    // missing or without a value before a later read has one is a fault.
    std::vector<int> listPercents;
    std::string strWithoutBar;
    std::string strBarCameBack;
    const auto take = [&](const AccTree& tree) {
        if (const SAccNode* pBar = ProgressOf(tree); pBar != nullptr && pBar->nPercent >= 0) {
            if (!strWithoutBar.empty())
                strBarCameBack = strWithoutBar;
            if (listPercents.empty() || listPercents.back() != pBar->nPercent)
                listPercents.push_back(pBar->nPercent);
        } else {
            strWithoutBar = DescribeTree(tree);
        }
    };
    // The first value is the one read with the pop-up's name.
    take(*screen);
    const Clock::time_point tEnd = Clock::now() + 60s;
    while (Clock::now() < tEnd) {
        const std::vector<AccTree> listWindows = program.ReadWindows();
        const auto it = std::find_if(listWindows.begin(), listWindows.end(), [&](const AccTree& tree) {
            return !tree.empty() && tree.front().strName == sending.strName;
        });
        if (it == listWindows.end())
            break;
        take(*it);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(strBarCameBack, "") << "the sending pop-up without its progress value while it shows";
    // The last read may come as the pop-up closes, when its bar's object
    // already gives its initial value (Qt on AT-SPI: 0 after 100): that
    // read is not what the pop-up showed.
    if (listPercents.size() >= 2 && listPercents.back() < listPercents[listPercents.size() - 2])
        listPercents.pop_back();
    std::string strSeen;
    for (int nPercent : listPercents)
        strSeen += std::to_string(nPercent) + "% ";
    std::cout << "progress values heard: " << strSeen << "\n";
    ASSERT_FALSE(listPercents.empty());
    EXPECT_TRUE(std::is_sorted(listPercents.begin(), listPercents.end())) << strSeen;
    EXPECT_GE(listPercents.front(), 0) << strSeen;
    EXPECT_EQ(listPercents.back(), 100) << strSeen;

    // Waiting for the LED, then the success screen with its CLOSE.
    screen = AwaitNamed(program, Speech(IMG_WAIT_LED).strName);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->front().strDescription, Speech(IMG_WAIT_LED).strDescription);
    ASSERT_TRUE(PressEnterWhenFocused(program));
    screen = AwaitNamed(program, Speech(IMG_UPDATED).strName);
    ASSERT_TRUE(screen);
    const std::string strUpdatedBody = Speech(IMG_UPDATED).strDescription;
    EXPECT_EQ(screen->front().strDescription.substr(0, strUpdatedBody.size()), strUpdatedBody);
    EXPECT_EQ(ButtonNames(*screen), std::vector<std::string>{Label(IMG_BTN_CLOSE)}) << DescribeTree(*screen);
    ASSERT_TRUE(PressEnterWhenFocused(program));

    EXPECT_EQ(program.Wait(60000), 0);
    EXPECT_NE(program.Output().find("the wizard ended with OK"), std::string::npos) << program.Output();
}

}  // namespace
