// What a Windows screen reader is told: the WinEvents of the demo's windows,
// hooked from this process out of context (SetWinEventHook,
// WINEVENT_OUTOFCONTEXT) as NVDA and Narrator hook them, while real Enter
// presses step through the success and the not-taken scenarios. Each
// event's object is asked for its name at once, through oleacc, as a
// reader does on the event. Asserted: every new screen (and the return
// from each pop-up) is told by the dialog's name and description changes,
// then the focus on the dialog itself, then the focus on its default
// button; the restart band's change as one live-region change of an
// element named with the band's text, with the focus left on the button.

#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "resources/ImageIds.h"
#include "tests/ui/AccReader.h"
#include "ui/AccessibleTexts.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Not in every SDK's headers: Windows 8's live-region event.
constexpr DWORD EVENT_LIVEREGION = 0x8019;
constexpr std::uint16_t LANG_EN = 0x0900;

struct SEvent {
    DWORD dwEvent = 0;
    HWND hWnd = nullptr;
    LONG idChild = 0;
    HWND hRoot = nullptr;   // the top-level window of the object
    bool bControl = false;  // the object is a control's own window
    std::wstring strName;   // as a reader read it on the event
};

std::vector<SEvent>& Events()
{
    static std::vector<SEvent> s_listEvents;
    return s_listEvents;
}

DWORD g_dwProgramPid = 0;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD dwEvent, HWND hWnd, LONG idObject, LONG idChild, DWORD, DWORD)
{
    DWORD dwPid = 0;
    if (idObject != OBJID_CLIENT || hWnd == nullptr || GetWindowThreadProcessId(hWnd, &dwPid) == 0 ||
        dwPid != g_dwProgramPid)
        return;
    if (dwEvent != EVENT_OBJECT_FOCUS && dwEvent != EVENT_OBJECT_NAMECHANGE &&
        dwEvent != EVENT_OBJECT_DESCRIPTIONCHANGE && dwEvent != EVENT_LIVEREGION)
        return;
    SEvent event;
    event.dwEvent = dwEvent;
    event.hWnd = hWnd;
    event.idChild = idChild;
    event.hRoot = GetAncestor(hWnd, GA_ROOT);
    event.bControl = (GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD) != 0;
    // Kept in the order the events came before the object is asked: the
    // call into the other process pumps messages, and the next events'
    // callbacks run inside it.
    const std::size_t nIndex = Events().size();
    Events().push_back(event);
    IAccessible* pAcc = nullptr;
    VARIANT varChild;
    VariantInit(&varChild);
    if (SUCCEEDED(AccessibleObjectFromEvent(hWnd, static_cast<DWORD>(idObject), static_cast<DWORD>(idChild), &pAcc,
                                            &varChild)) &&
        pAcc != nullptr) {
        BSTR bstrName = nullptr;
        if (SUCCEEDED(pAcc->get_accName(varChild, &bstrName)) && bstrName != nullptr) {
            Events()[nIndex].strName.assign(bstrName, SysStringLen(bstrName));
            SysFreeString(bstrName);
        }
        pAcc->Release();
    }
    VariantClear(&varChild);
}

const char* EventName(DWORD dwEvent)
{
    switch (dwEvent) {
    case EVENT_OBJECT_FOCUS:
        return "focus";
    case EVENT_OBJECT_NAMECHANGE:
        return "name";
    case EVENT_OBJECT_DESCRIPTIONCHANGE:
        return "description";
    case EVENT_LIVEREGION:
        return "live region";
    default:
        return "?";
    }
}

std::string Narrow(const std::wstring& str)
{
    std::string strOut;
    for (wchar_t ch : str)
        strOut += ch < 0x80 ? static_cast<char>(ch) : '?';
    return strOut;
}

std::string Describe(const std::vector<SEvent>& listEvents, std::size_t nFrom = 0)
{
    std::ostringstream out;
    for (std::size_t i = nFrom; i < listEvents.size(); ++i) {
        const SEvent& e = listEvents[i];
        out << "  " << i << ": " << EventName(e.dwEvent) << " " << (e.bControl ? "control" : "window") << " " << e.hWnd
            << " child " << e.idChild << " \"" << Narrow(e.strName.substr(0, 60)) << "\"\n";
    }
    return out.str();
}

// Hooks the program's events for the test's life; the callbacks come
// while this thread pumps its messages. Every process is hooked and the
// program's windows picked (Wine delivers nothing to a hook for one
// process id).
class CHook {
public:
    explicit CHook(DWORD dwPid)
        : m_hHook(SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_LIVEREGION, nullptr, OnWinEvent, 0, 0,
                                  WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS))
    {
        g_dwProgramPid = dwPid;
    }
    ~CHook()
    {
        if (m_hHook != nullptr)
            UnhookWinEvent(m_hHook);
    }
    CHook(const CHook&) = delete;
    CHook& operator=(const CHook&) = delete;
    bool Hooked() const { return m_hHook != nullptr; }

private:
    HWINEVENTHOOK m_hHook;
};

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class WinEvents : public testing::Test {
protected:
    void SetUp() override
    {
        m_bCom = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        Events().clear();
    }
    void TearDown() override
    {
        if (m_bCom)
            CoUninitialize();
    }

    // Pumps until an event from nFrom on satisfies fnWanted; its index, or
    // -1 after the timeout.
    static int Await(std::size_t nFrom, const std::function<bool(const SEvent&)>& fnWanted,
                     Clock::duration timeout = 30s)
    {
        const Clock::time_point tEnd = Clock::now() + timeout;
        do {
            Pump();
            for (std::size_t i = nFrom; i < Events().size(); ++i)
                if (fnWanted(Events()[i]))
                    return static_cast<int>(i);
            std::this_thread::sleep_for(10ms);
        } while (Clock::now() < tEnd);
        return -1;
    }

    // A new face of a dialog told from event nFrom on: the dialog renamed
    // strHead (names are read as a reader reads them, when the event is
    // handled), then the focus on the dialog itself, then on one of its
    // controls named strButton. Returns the index of the last, -1 with a
    // failure when not so.
    static int ExpectFaceTold(std::size_t nFrom, const std::wstring& strHead, const std::wstring& strButton,
                              bool bRenamed = true)
    {
        const int nName = bRenamed ? Await(nFrom,
                                           [&](const SEvent& e) {
                                               return e.dwEvent == EVENT_OBJECT_NAMECHANGE && !e.bControl &&
                                                      e.idChild == CHILDID_SELF && e.strName == strHead;
                                           })
                                   : static_cast<int>(nFrom) - 1;
        if (bRenamed && nName < 0) {
            ADD_FAILURE() << "no window renamed \"" << Narrow(strHead) << "\"; the events:\n"
                          << Describe(Events(), nFrom);
            return -1;
        }
        const int nFocus = Await(static_cast<std::size_t>(nName + 1), [&](const SEvent& e) {
            return e.dwEvent == EVENT_OBJECT_FOCUS && !e.bControl && e.idChild == CHILDID_SELF && e.strName == strHead;
        });
        if (nFocus < 0) {
            ADD_FAILURE() << "no focus on the window \"" << Narrow(strHead) << "\" after its name; the events:\n"
                          << Describe(Events(), nFrom);
            return -1;
        }
        const HWND hDlg = Events()[static_cast<std::size_t>(nFocus)].hWnd;
        const int nButton = Await(static_cast<std::size_t>(nFocus) + 1, [&](const SEvent& e) {
            return e.dwEvent == EVENT_OBJECT_FOCUS && e.bControl && e.hRoot == hDlg;
        });
        if (nButton < 0) {
            ADD_FAILURE() << "the focus did not come to a button of \"" << Narrow(strHead) << "\":\n"
                          << Describe(Events(), nFrom);
            return -1;
        }
        EXPECT_EQ(Narrow(Events()[static_cast<std::size_t>(nButton)].strName), Narrow(strButton))
            << Describe(Events(), nFrom);
        // No focused control is renamed on the way: a reader does not tell
        // a rename of the focus reliably.
        HWND hFocus = nullptr;
        for (std::size_t i = 0; i <= static_cast<std::size_t>(nButton); ++i) {
            const SEvent& e = Events()[i];
            if (e.dwEvent == EVENT_OBJECT_FOCUS)
                hFocus = e.hWnd;
            else if (i >= nFrom && e.dwEvent == EVENT_OBJECT_NAMECHANGE && e.bControl && e.hWnd == hFocus)
                ADD_FAILURE() << "the focused control renamed (event " << i << "):\n" << Describe(Events(), nFrom);
        }
        return nButton;
    }

    static bool PressEnter(CAccProgram& program)
    {
        const Clock::time_point tEnd = Clock::now() + 10s;
        while (!program.PressEnter()) {
            if (Clock::now() >= tEnd)
                return false;
            Pump();
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    static std::wstring Head(unsigned nImage) { return ScreenSpeech(nImage, LANG_EN).strName; }
    static std::wstring Label(unsigned nFace) { return ButtonSpeech(nFace, LANG_EN); }

    // From the title to the success screen by Enter, each screen and pop-up
    // told; returns the index of the success screen's button focus.
    int WalkToTheSuccessScreen(CAccProgram& program)
    {
        int nAt = ExpectFaceTold(0, Head(IMG_CONNECT), Label(IMG_BTN_OK));
        if (nAt < 0)
            return -1;
        EXPECT_TRUE(PressEnter(program));
        nAt = ExpectFaceTold(static_cast<std::size_t>(nAt) + 1, Head(IMG_CONFIRM), Label(IMG_BTN_OK));
        if (nAt < 0)
            return -1;
        EXPECT_TRUE(PressEnter(program));
        // The pop-up: its own window takes the focus on its button.
        const std::wstring strPowerOff = Head(IMG_POP_POWER_OFF);
        nAt = Await(static_cast<std::size_t>(nAt) + 1, [&](const SEvent& e) {
            return e.dwEvent == EVENT_OBJECT_FOCUS && e.bControl && e.hRoot != nullptr && !e.strName.empty() &&
                   FindWindowOf(e.hRoot) == strPowerOff;
        });
        if (nAt < 0) {
            ADD_FAILURE() << "the power-off pop-up's button never had the focus:\n" << Describe(Events());
            return -1;
        }
        EXPECT_TRUE(PressEnter(program));
        // Back on the main window: the update-mode screen, told as a face.
        nAt = ExpectFaceTold(static_cast<std::size_t>(nAt) + 1, Head(IMG_BOOT_MODE), Label(IMG_BTN_OK));
        if (nAt < 0)
            return -1;
        EXPECT_TRUE(PressEnter(program));
        // Sending ends by itself; then the wait for the LED.
        nAt = ExpectFaceTold(static_cast<std::size_t>(nAt) + 1, Head(IMG_WAIT_LED), Label(IMG_BTN_OK));
        if (nAt < 0)
            return -1;
        EXPECT_TRUE(PressEnter(program));
        return ExpectFaceTold(static_cast<std::size_t>(nAt) + 1, Head(IMG_UPDATED), Label(IMG_BTN_CLOSE));
    }

    // The name a window's client object gives (its heading).
    static std::wstring FindWindowOf(HWND hWnd)
    {
        std::wstring strName;
        IAccessible* pAcc = nullptr;
        if (SUCCEEDED(AccessibleObjectFromWindow(hWnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible_Value(),
                                                 reinterpret_cast<void**>(&pAcc))) &&
            pAcc != nullptr) {
            VARIANT varSelf;
            varSelf.vt = VT_I4;
            varSelf.lVal = CHILDID_SELF;
            BSTR bstr = nullptr;
            if (SUCCEEDED(pAcc->get_accName(varSelf, &bstr)) && bstr != nullptr) {
                strName.assign(bstr, SysStringLen(bstr));
                SysFreeString(bstr);
            }
            pAcc->Release();
        }
        return strName;
    }
    // mingw-w64's import library resolves IID_IAccessible to a code stub.
    static const IID& IID_IAccessible_Value()
    {
        static const IID s_iid = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
        return s_iid;
    }

    bool m_bCom = false;
};

TEST_F(WinEvents, SuccessScreensAndTheRestartAreToldAsReadersHearThem)
{
    CAccProgram program(QUELT_DEMO_EXE, {"--scenario", "success"});
    ASSERT_TRUE(program.Started());
    const CHook hook(program.ProcessId());
    ASSERT_TRUE(hook.Hooked());
    const int nAt = WalkToTheSuccessScreen(program);
    ASSERT_GE(nAt, 0);
    // The machine restarts: the band's text as one live-region change of an
    // element of the success screen's window, named with that text; the
    // focus stays on CLOSE.
    const std::wstring strBand = RestartBandSpeech(IMG_RESTART_CONFIRMED, L"V1.20", LANG_EN);
    const HWND hDlg = Events()[static_cast<std::size_t>(nAt)].hRoot;
    const int nLive = Await(
        static_cast<std::size_t>(nAt) + 1,
        [&](const SEvent& e) { return e.dwEvent == EVENT_LIVEREGION && e.hWnd == hDlg && e.idChild != CHILDID_SELF; },
        60s);
    ASSERT_GE(nLive, 0) << "no live-region change:\n" << Describe(Events(), static_cast<std::size_t>(nAt));
    EXPECT_EQ(Narrow(Events()[static_cast<std::size_t>(nLive)].strName).substr(0, 20), Narrow(strBand).substr(0, 20))
        << Describe(Events(), static_cast<std::size_t>(nAt));
    EXPECT_NE(Events()[static_cast<std::size_t>(nLive)].strName.find(L"1.20"), std::wstring::npos);
    // After the description's change, as the band is part of it.
    bool bDescribed = false;
    for (std::size_t i = static_cast<std::size_t>(nAt) + 1; i < static_cast<std::size_t>(nLive); ++i)
        bDescribed = bDescribed || (Events()[i].dwEvent == EVENT_OBJECT_DESCRIPTIONCHANGE && Events()[i].hWnd == hDlg);
    EXPECT_TRUE(bDescribed) << Describe(Events(), static_cast<std::size_t>(nAt));
    // Told once, the focus left where it was.
    Await(
        static_cast<std::size_t>(nLive) + 1, [](const SEvent&) { return false; }, 2s);
    for (std::size_t i = static_cast<std::size_t>(nAt) + 1; i < Events().size(); ++i) {
        EXPECT_NE(Events()[i].dwEvent, EVENT_OBJECT_FOCUS) << Describe(Events(), static_cast<std::size_t>(nAt));
        if (i != static_cast<std::size_t>(nLive)) {
            EXPECT_NE(Events()[i].dwEvent, EVENT_LIVEREGION) << Describe(Events(), static_cast<std::size_t>(nAt));
        }
    }
    ASSERT_TRUE(PressEnter(program));
    EXPECT_EQ(program.Wait(60000), 0) << program.Output();
}

TEST_F(WinEvents, AnUpdateNotTakenIsToldAsANewScreen)
{
    CAccProgram program(QUELT_DEMO_EXE, {"--scenario", "not-taken"});
    ASSERT_TRUE(program.Started());
    const CHook hook(program.ProcessId());
    ASSERT_TRUE(hook.Hooked());
    const int nAt = WalkToTheSuccessScreen(program);
    ASSERT_GE(nAt, 0);
    // The heading changes: the window renamed, its focus, then CLOSE's.
    ASSERT_GE(ExpectFaceTold(static_cast<std::size_t>(nAt) + 1, Head(IMG_RESTART_NOT_TAKEN), Label(IMG_BTN_CLOSE)), 0);
    ASSERT_TRUE(PressEnter(program));
    program.Wait(60000);
    EXPECT_NE(program.Output().find("the wizard ended with"), std::string::npos) << program.Output();
}

}  // namespace
