// The wizard's windows for real, on whichever window system the build has
// (Qt offscreen on Linux, Win32 under Wine): the title window's closing
// rule, the main window's keys and buttons, the pop-ups, a disabled owner,
// and whole runs against the simulated machine. Written once over the
// framework layer and its probe; what the probe lacks is in
// GuiTestDriver.h. Pictures of the screens go to pictures/ beside the test
// program (or $QUELT_TEST_PICTURES).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/QueltApp.h"
#include "base/AppState.h"
#include "demo/Walkthrough.h"
#include "resources/ArtLayout.h"
#include "resources/ImageIds.h"
#include "resources/ResourceIds.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"
#include "tests/ui/GuiTestDriver.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/AccessibleTexts.h"
#include "ui/DialogTemplates.h"
#include "ui/DigitPainter.h"
#include "ui/MainDlg.h"
#include "ui/PopupDlg.h"
#include "ui/ProgressPainter.h"
#include "ui/SplashDlg.h"
#include "ui/WizardMessages.h"
#include "ui/WizardSteps.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwPressMemory.h"
#include "ui/fw/FwProbe.h"
#include "update/FirmwareFile.h"
#include "update/Transfer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const testing::Environment* const g_pWindowSystem = testing::AddGlobalTestEnvironment(new CWindowSystem);

CFwBackend& Backend()
{
    return *FwGetBackend();
}

long long MsBetween(Clock::time_point tFrom, Clock::time_point tTo)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(tTo - tFrom).count();
}

void SavePicture(const std::string& strName, FW_HWND hWnd)
{
    if (hWnd == 0)
        return;
    std::unique_ptr<CBitmap> pPicture = FwProbeGrab(hWnd);
    if (!pPicture)
        return;
    // Test artefacts: beside the test program unless told otherwise.
    const char* pszDir = std::getenv("QUELT_TEST_PICTURES");
    const auto* pInfo = testing::UnitTest::GetInstance()->current_test_info();
    std::string strSub = std::string(pInfo->test_suite_name()) + "." + pInfo->name();
    std::replace(strSub.begin(), strSub.end(), '/', '_');
    const std::filesystem::path dir = std::filesystem::path(pszDir != nullptr ? pszDir : "pictures") / strSub;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    FwProbeSavePng(*pPicture, dir / (strName + ".png"));
}

// Pumps until the window system has delivered everything queued so far:
// the marker is queued behind it.
bool Settle(unsigned nTimeoutMs = 3000)
{
    auto pDone = std::make_shared<bool>(false);
    FwProbeAfter(0, [pDone] { *pDone = true; });
    return FwProbePumpUntil([pDone] { return *pDone; }, nTimeoutMs);
}

// A window that owns the title window and counts what it posts.
class CSplashOwner : public CFwDialog {
public:
    CSplashOwner() : CFwDialog(FindDialogTemplate(IDD_QUELT_DIALOG)) {}
    int m_nDone = 0;
    FW_WPARAM m_wLast = 99;
    FW_LPARAM m_lLast = 99;
    Clock::time_point m_tFirstDone;

protected:
    FW_LPARAM OnMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) override
    {
        if (nMsg == WM_APP_SPLASH_DONE) {
            if (++m_nDone == 1)
                m_tFirstDone = Clock::now();
            m_wLast = wParam;
            m_lLast = lParam;
        }
        return 0;
    }
};

class TitleWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.Create(nullptr));
        // The title's time runs from here: the timer starts as it is made.
        m_tCreated = Clock::now();
        CSplashDlg::ShowSplash(IMG_TITLE, &m_owner);
        ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
        m_hSplash = CSplashDlg::s_pSplash->GetSafeHwnd();
        ASSERT_NE(m_hSplash, 0u);
        EXPECT_TRUE(Backend().IsWindowVisible(m_hSplash));
        // The template's size, as this window system converts its units.
        const FW_DIALOG_TEMPLATE* pTpl = FindDialogTemplate(IDD_SPLASH);
        const FW_RECT rcWant = FwProbeMapDialogRect(m_hSplash, FW_RECT{0, 0, pTpl->cx, pTpl->cy});
        const FW_RECT rc = Backend().GetClientRect(m_hSplash);
        EXPECT_GT(rcWant.Width(), 0);
        EXPECT_EQ(rc.Width(), rcWant.Width());
        EXPECT_EQ(rc.Height(), rcWant.Height());
    }
    void TearDown() override
    {
        if (CSplashDlg::s_pSplash != nullptr)
            CSplashDlg::s_pSplash->DestroyWindow();
    }
    // The title has gone and told its owner; then nothing more comes.
    void ExpectClosedOnce()
    {
        EXPECT_TRUE(
            FwProbePumpUntil([this] { return CSplashDlg::s_pSplash == nullptr && m_owner.m_nDone > 0; }, 10000));
        Settle();
        EXPECT_EQ(m_owner.m_nDone, 1);
        EXPECT_EQ(m_owner.m_wLast, 0u);
        EXPECT_EQ(m_owner.m_lLast, 0);
    }

    CSplashOwner m_owner;
    FW_HWND m_hSplash = 0;
    Clock::time_point m_tCreated;
};

struct PRESS_CASE {
    const char* pszName;
    std::function<void(FW_HWND)> fnPress;
};
void PrintTo(const PRESS_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

// The title's own time made long, so that only the press can close it
// however slow the machine is.
class TitleWindowPress : public TitleWindow, public testing::WithParamInterface<PRESS_CASE> {
protected:
    CTunableScope m_longTitle{g_SplashTime, 10u * 60u * 1000u};
};

TEST_P(TitleWindowPress, ClosesAtOnceAndTellsItsOwnerOnce)
{
    Settle();
    ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
    EXPECT_EQ(m_owner.m_nDone, 0);
    GetParam().fnPress(m_hSplash);
    ExpectClosedOnce();
}

INSTANTIATE_TEST_SUITE_P(
    Splash, TitleWindowPress,
    testing::Values(PRESS_CASE{"Key", [](FW_HWND h) { FwProbeKey(h, 'A'); }},
                    PRESS_CASE{"Enter", [](FW_HWND h) { FwProbeKey(h, FW_VK_RETURN); }},
                    PRESS_CASE{"Escape", [](FW_HWND h) { FwProbeKey(h, FW_VK_ESCAPE); }},
                    PRESS_CASE{"AltKey", [](FW_HWND h) { FwProbeKey(h, 'F', true); }},
                    PRESS_CASE{"LeftButton", [](FW_HWND h) { FwProbeClick(h, EFwMouse::Left); }},
                    PRESS_CASE{"RightButton", [](FW_HWND h) { FwProbeClick(h, EFwMouse::Right); }},
                    PRESS_CASE{"MiddleButton", [](FW_HWND h) { FwProbeClick(h, EFwMouse::Middle); }},
                    PRESS_CASE{"FrameButton", [](FW_HWND h) { FwProbeClick(h, EFwMouse::Left, true, 1, 1); }}),
    [](const testing::TestParamInfo<PRESS_CASE>& p) { return std::string(p.param.pszName); });

TEST_F(TitleWindow, ClosesAfterThreeSecondsOnce)
{
    SavePicture("title", m_owner.GetSafeHwnd());
    // Its real time. However slow the machine, it never closes before that
    // time; the generous upper bound allows for a loaded machine.
    ASSERT_EQ(g_SplashTime.Get(), SPLASH_TIME_MS);
    ASSERT_TRUE(FwProbePumpUntil([this] { return m_owner.m_nDone > 0; }, SPLASH_TIME_MS + 8000));
    EXPECT_EQ(CSplashDlg::s_pSplash, nullptr);
    const long long msUp = MsBetween(m_tCreated, m_owner.m_tFirstDone);
    // One coarse platform timer tick (15.6 ms) early at most.
    EXPECT_GE(msUp, static_cast<long long>(SPLASH_TIME_MS) - 16);
    EXPECT_LT(msUp, static_cast<long long>(SPLASH_TIME_MS) + 8000);
    // Nothing follows, not even when a second period would have ended.
    FwProbePump(SPLASH_TIME_MS + 300);
    EXPECT_EQ(m_owner.m_nDone, 1);
}

class TitleWindowLong : public TitleWindow {
protected:
    CTunableScope m_longTitle{g_SplashTime, 10u * 60u * 1000u};
};

TEST_F(TitleWindowLong, MovesReleasesAndSecondShowsChangeNothing)
{
    for (ETestStray eKind : {ETestStray::MouseMove, ETestStray::KeyUp, ETestStray::ButtonUp})
        EXPECT_TRUE(TestPostStray(m_hSplash, eKind));
    CSplashDlg* pFirst = CSplashDlg::s_pSplash;
    CSplashDlg::ShowSplash(IMG_TITLE, &m_owner);
    Settle();
    EXPECT_EQ(CSplashDlg::s_pSplash, pFirst);
    EXPECT_EQ(m_owner.m_nDone, 0);

    // Two quick clicks: the second one lands on the owner.
    FwProbeClick(m_hSplash);
    FwProbeClick(m_owner.GetSafeHwnd());
    ExpectClosedOnce();

    // A new title window can follow.
    CSplashDlg::ShowSplash(IMG_TITLE, &m_owner);
    ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
    FwProbeKey(CSplashDlg::s_pSplash->GetSafeHwnd(), FW_VK_SPACE);
    EXPECT_TRUE(FwProbePumpUntil([this] { return m_owner.m_nDone == 2; }, 2000));
}

TEST(TitleWindowAbsent, NoPictureNoWindowNoMessage)
{
    CSplashOwner owner;
    ASSERT_TRUE(owner.Create(nullptr));
    CSplashDlg::ShowSplash(6, &owner);  // no such picture in any block
    EXPECT_EQ(CSplashDlg::s_pSplash, nullptr);
    FwProbePump(SPLASH_TIME_MS + 300);
    EXPECT_EQ(owner.m_nDone, 0);
    EXPECT_EQ(FwProbeTopLevels().size(), 1u);
}

// The main window, counting the presses offered to its filters (its own
// and its buttons', and those of the pop-ups it owns).
class CCountingMainDlg : public CMainDlg {
public:
    using CMainDlg::CMainDlg;
    bool PreTranslateMessage(const FW_MSG& msg) override
    {
        if (msg.message == FW_WM_KEYDOWN && msg.wParam == FW_VK_RETURN)
            ++m_nEnters;
        if (msg.message == FW_WM_LBUTTONDOWN || msg.message == FW_WM_LBUTTONDBLCLK)
            ++m_nClicks;
        return CMainDlg::PreTranslateMessage(msg);
    }
    int m_nEnters = 0;
    int m_nClicks = 0;
};

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        theApp.m_pMainWnd = &m_dlg;
        ASSERT_TRUE(m_dlg.Create(nullptr));
        m_hDlg = m_dlg.GetSafeHwnd();
        ASSERT_NE(m_hDlg, 0u);
        ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
    }
    void TearDown() override
    {
        if (CSplashDlg::s_pSplash != nullptr)
            CSplashDlg::s_pSplash->DestroyWindow();
        theApp.m_pMainWnd = nullptr;
    }
    void EndTitle()
    {
        ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
        FwProbeKey(CSplashDlg::s_pSplash->GetSafeHwnd(), FW_VK_SPACE);
        ASSERT_TRUE(FwProbePumpUntil([this] { return m_dlg.m_nStep == STEP_CONNECT; }, 2000));
    }
    void GoTo(int nStep)
    {
        m_dlg.m_nStep = nStep;
        m_dlg.ShowStep(nStep - 1);
        Settle();
    }
    FW_HWND Button(unsigned nId) const { return m_dlg.GetDlgItem(nId); }
    bool Shown(unsigned nId) const { return Backend().IsWindowVisible(Button(nId)); }
    bool Enabled(unsigned nId) const { return Backend().IsWindowEnabled(Button(nId)); }

    CScriptedOps m_ops;
    CCountingMainDlg m_dlg{nullptr, &m_ops};
    FW_HWND m_hDlg = 0;
};

TEST_F(MainWindow, TitleStepTakesNoKeysAndNoButtons)
{
    for (unsigned nId : std::initializer_list<unsigned>{IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON3}) {
        ASSERT_NE(Button(nId), 0u);
        EXPECT_TRUE(Shown(nId)) << nId;
        EXPECT_FALSE(Enabled(nId)) << nId;
    }
    FwProbeKey(m_hDlg, FW_VK_RETURN);
    FwProbeKey(m_hDlg, FW_VK_ESCAPE);
    FwProbeClick(Button(IDC_BUTTON1));
    Settle();
    EXPECT_EQ(m_dlg.m_nStep, STEP_TITLE);
    EXPECT_FALSE(m_dlg.IsEnded());
    EXPECT_NE(CSplashDlg::s_pSplash, nullptr);
    EndTitle();
    EXPECT_NE(m_dlg.GetBackground(), nullptr);
}

// The version check blocks the UI thread for up to 5 s: the wait cursor
// shows while it runs, and only then.
TEST_F(MainWindow, WaitCursorShowsDuringTheVersionCheck)
{
    EndTitle();
    EXPECT_FALSE(FwProbeIsWaitCursor());
    FwProbeClick(Button(IDC_BUTTON1));
    ASSERT_TRUE(FwProbePumpUntil([this] { return m_ops.m_nChecks == 1; }, 2000));
    EXPECT_TRUE(m_ops.m_bWaitCursorInCheck);
    EXPECT_FALSE(FwProbeIsWaitCursor());
}

class MainWindowEscape : public MainWindow, public testing::WithParamInterface<int> {};

TEST_P(MainWindowEscape, ChangesNothing)
{
    EndTitle();
    GoTo(GetParam());
    FwProbeKey(m_hDlg, FW_VK_ESCAPE);
    FwProbeKey(Button(m_dlg.GetDefID()), FW_VK_ESCAPE);
    Settle();
    EXPECT_EQ(m_dlg.m_nStep, GetParam());
    EXPECT_FALSE(m_dlg.IsEnded());
    EXPECT_EQ(m_ops.m_nChecks, 0);
    EXPECT_TRUE(m_ops.m_listPopups.empty());
}

INSTANTIATE_TEST_SUITE_P(Main, MainWindowEscape, testing::Range(STEP_CONNECT, STEP_COUNT + 1));

struct ENTER_CASE {
    int nStep;
    unsigned nDefId;
    int nStepAfter;
    int nEnd;
    const POPUP_INFO* pPopup;
};
void PrintTo(const ENTER_CASE& c, std::ostream* os)
{
    *os << "step" << c.nStep;
}

class MainWindowEnter : public MainWindow, public testing::WithParamInterface<ENTER_CASE> {};

TEST_P(MainWindowEnter, PressesTheDefaultButton)
{
    const ENTER_CASE& c = GetParam();
    EndTitle();
    GoTo(c.nStep);
    EXPECT_EQ(m_dlg.GetDefID(), c.nDefId);
    EXPECT_TRUE(FwProbeHasDefaultLook(Button(c.nDefId)));
    SavePicture("before", m_hDlg);
    FwProbeKey(m_hDlg, FW_VK_RETURN);
    EXPECT_TRUE(FwProbePumpUntil([&] { return m_dlg.m_nStep != c.nStep || m_dlg.IsEnded(); }, 2000));
    Settle();
    EXPECT_EQ(m_dlg.m_nStep, c.nStepAfter);
    EXPECT_EQ(m_dlg.GetResult(), c.nEnd);
    if (c.pPopup != nullptr) {
        EXPECT_EQ(m_ops.m_listPopups, std::vector<const POPUP_INFO*>{c.pPopup});
    }
}

// Step 3's default is OK on the right (1002): CANCEL (1003) would end the
// wizard, 1001 would too.
INSTANTIATE_TEST_SUITE_P(Main, MainWindowEnter,
                         testing::Values(ENTER_CASE{STEP_CONNECT, IDC_BUTTON1, STEP_CONFIRM, -1, nullptr},
                                         ENTER_CASE{STEP_CONFIRM, IDC_BUTTON2, STEP_SEND, -1, &POPUP_POWER_OFF},
                                         ENTER_CASE{STEP_SEND, IDC_BUTTON1, STEP_WAIT_LED, -1, &POPUP_SENDING},
                                         ENTER_CASE{STEP_WAIT_LED, IDC_BUTTON1, STEP_UPDATED, -1, nullptr},
                                         ENTER_CASE{STEP_UPDATED, IDC_BUTTON1, STEP_UPDATED, FW_IDOK, nullptr},
                                         ENTER_CASE{STEP_CONTACT_SUPPORT, IDC_BUTTON1, STEP_CONTACT_SUPPORT, FW_IDOK,
                                                    nullptr}));

// What a screen reader hears, asked of the real windows: the heading and
// body of each screen and the labels of its buttons, in the chosen language.
TEST_F(MainWindow, ScreenReaderHearsEachScreenAndItsButtons)
{
    const FW_PROBE_ACCESSIBLE title = FwProbeAccessible(CSplashDlg::s_pSplash->GetSafeHwnd());
    EXPECT_EQ(title.strName, L"Firmware Update Tool");
    EXPECT_EQ(title.strDescription, L"Tool version 1.20");
    EXPECT_TRUE(title.bDialog);
    EndTitle();
    Settle();
    FW_PROBE_ACCESSIBLE screen = FwProbeAccessible(m_hDlg);
    EXPECT_EQ(screen.strName, L"Connect the machine");
    EXPECT_EQ(screen.strDescription, ScreenSpeech(IMG_CONNECT).strDescription);
    EXPECT_NE(screen.strDescription.find(L"Then click OK."), std::wstring::npos);
    EXPECT_EQ(screen.nProgress, -1);
    EXPECT_TRUE(screen.bDialog);
    const FW_PROBE_ACCESSIBLE ok = FwProbeAccessible(Button(IDC_BUTTON1));
    EXPECT_EQ(ok.strName, L"OK");
    EXPECT_TRUE(ok.bButton);

    GoTo(STEP_CONFIRM);
    EXPECT_EQ(FwProbeAccessible(m_hDlg).strName, L"Ready to update the firmware");
    EXPECT_EQ(FwProbeAccessible(Button(IDC_BUTTON2)).strName, L"OK");
    EXPECT_EQ(FwProbeAccessible(Button(IDC_BUTTON3)).strName, L"CANCEL");

    GoTo(STEP_CONTACT_SUPPORT);
    screen = FwProbeAccessible(m_hDlg);
    EXPECT_EQ(screen.strName, L"The update could not be completed");
    EXPECT_EQ(screen.strDescription.substr(screen.strDescription.size() - 20), L" support@example.com");
    EXPECT_EQ(FwProbeAccessible(Button(IDC_BUTTON1)).strName, L"CLOSE");
}

TEST_F(MainWindow, ButtonsFollowTheLayoutRule)
{
    EndTitle();
    Settle();
    EXPECT_TRUE(Shown(IDC_BUTTON1) && Enabled(IDC_BUTTON1));
    EXPECT_TRUE(FwProbeHasDefaultLook(Button(IDC_BUTTON1)));
    for (unsigned nId : std::initializer_list<unsigned>{IDC_BUTTON2, IDC_BUTTON3})
        EXPECT_FALSE(Shown(nId) || Enabled(nId)) << nId;
    EXPECT_NE(m_dlg.GetButton(IDC_BUTTON1).GetImage(), nullptr);

    GoTo(STEP_CONFIRM);
    SavePicture("confirm", m_hDlg);
    EXPECT_FALSE(Shown(IDC_BUTTON1) || Enabled(IDC_BUTTON1));
    for (unsigned nId : std::initializer_list<unsigned>{IDC_BUTTON2, IDC_BUTTON3})
        EXPECT_TRUE(Shown(nId) && Enabled(nId)) << nId;
    EXPECT_TRUE(FwProbeHasDefaultLook(Button(IDC_BUTTON2)));
    EXPECT_FALSE(FwProbeHasDefaultLook(Button(IDC_BUTTON1)));
    EXPECT_EQ(m_dlg.GetDefID(), static_cast<unsigned>(IDC_BUTTON2));
    // OK on the right, CANCEL on the left.
    const FW_RECT rcOk = Backend().GetWindowRect(Button(IDC_BUTTON2));
    const FW_RECT rcCancel = Backend().GetWindowRect(Button(IDC_BUTTON3));
    EXPECT_GT(rcOk.left, rcCancel.left);

    // The face is drawn over the step's picture; its corners let the
    // picture show.
    std::unique_ptr<CBitmap> pPicture = FwProbeGrab(m_hDlg);
    ASSERT_NE(pPicture, nullptr);
    const FW_RECT rcDlg = Backend().GetWindowRect(m_hDlg);
    const int x = rcOk.left - rcDlg.left;
    const int y = rcOk.top - rcDlg.top;
    const std::uint32_t dwFace = FwProbePixel(*pPicture, x + rcOk.Width() / 10, y + rcOk.Height() / 2);
    const std::uint32_t dwCorner = FwProbePixel(*pPicture, x + 1, y + 1);
    const auto red = [](std::uint32_t dw) { return static_cast<int>((dw >> 16) & 0xFF); };
    const auto blue = [](std::uint32_t dw) { return static_cast<int>(dw & 0xFF); };
    EXPECT_GT(blue(dwFace), red(dwFace) + 60) << std::hex << dwFace;
    EXPECT_GT(red(dwCorner), 200) << std::hex << dwCorner;

    // A click on the left button is CANCEL here.
    FwProbeClick(Button(IDC_BUTTON3));
    EXPECT_TRUE(FwProbePumpUntil([this] { return m_dlg.IsEnded(); }, 2000));
    EXPECT_EQ(m_dlg.GetResult(), FW_IDCANCEL);
}

// A disabled window takes no input: with a progress pop-up up, nothing
// that reaches the main window (queued before it was disabled, or sent by
// a hasty user) presses its button or runs the step again.
std::atomic<int> g_nWorkersNow{0};
std::atomic<int> g_nWorkersMost{0};
std::atomic<bool> g_bHeldRelease{false};
int CountedHeldWorker(CAppState&, ITransferProgress*, const std::stop_token&)
{
    const int nNow = ++g_nWorkersNow;
    for (int nMost = g_nWorkersMost; nNow > nMost && !g_nWorkersMost.compare_exchange_weak(nMost, nNow);) {
    }
    // Released by the test; the deadline only keeps a faulty run from
    // hanging.
    const auto tEnd = Clock::now() + 5s;
    while (!g_bHeldRelease && Clock::now() < tEnd)
        std::this_thread::sleep_for(5ms);
    --g_nWorkersNow;
    return 1;
}

class CRealPopupOps : public CScriptedOps {
public:
    int m_nSendPopups = 0;
    int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker) override
    {
        m_listPopups.push_back(&info);
        if (&info != &POPUP_SENDING)
            return CWizardOps::RunPopup(info, pfnWorker);
        ++m_nSendPopups;
        return CWizardOps::RunPopup(info, &CountedHeldWorker);
    }
};

struct DISABLED_INPUT_CASE {
    const char* pszName;
    std::function<void(FW_HWND hWindow, FW_HWND hButton)> fnInput;
};
void PrintTo(const DISABLED_INPUT_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class DisabledOwner : public testing::TestWithParam<DISABLED_INPUT_CASE> {};

TEST_P(DisabledOwner, TakesNoInputWhileItsPopupRuns)
{
    g_nWorkersNow = 0;
    g_nWorkersMost = 0;
    g_bHeldRelease = false;
    CRealPopupOps ops;
    CMainDlg dlg(nullptr, &ops);
    theApp.m_pMainWnd = &dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    if (CSplashDlg::s_pSplash != nullptr)
        CSplashDlg::s_pSplash->DestroyWindow();
    dlg.m_nStep = STEP_SEND;
    dlg.ShowStep(STEP_SEND - 1);
    const FW_HWND hWindow = dlg.GetSafeHwnd();
    const FW_HWND hButton = dlg.GetDlgItem(IDC_BUTTON1);
    bool bActed = false;
    bool bSettled = false;
    bool bOwnerDisabled = false;
    {
        // Once the pop-up shows: the input, then (queued behind it) the
        // worker's release.
        CFwTicker watch(10, [&] {
            if (bActed || FwProbeTopLevels().size() < 2)
                return;
            bActed = true;
            bOwnerDisabled = !Backend().IsWindowEnabled(hWindow);
            GetParam().fnInput(hWindow, hButton);
            FwProbeAfter(0, [&bSettled] {
                bSettled = true;
                g_bHeldRelease = true;
            });
        });
        // The user presses OK on the send step.
        FwProbeKey(hWindow, FW_VK_RETURN);
        EXPECT_TRUE(FwProbePumpUntil([&] { return dlg.m_nStep != STEP_SEND && g_nWorkersNow == 0; }, 8000));
        Settle();
    }
    EXPECT_TRUE(bSettled);
    EXPECT_TRUE(bOwnerDisabled);
    EXPECT_EQ(ops.m_nSendPopups, 1);
    EXPECT_EQ(dlg.m_nSendTries, 1);
    EXPECT_EQ(g_nWorkersMost.load(), 1);
    EXPECT_EQ(dlg.m_nStep, STEP_WAIT_LED);
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_TRUE(Backend().IsWindowEnabled(hWindow));
    theApp.m_pMainWnd = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Main, DisabledOwner,
    testing::Values(DISABLED_INPUT_CASE{"EnterOnWindow", [](FW_HWND w, FW_HWND) { FwProbeKey(w, FW_VK_RETURN); }},
                    DISABLED_INPUT_CASE{"EnterOnButton", [](FW_HWND, FW_HWND b) { FwProbeKey(b, FW_VK_RETURN); }},
                    DISABLED_INPUT_CASE{"SpaceOnButton", [](FW_HWND, FW_HWND b) { FwProbeKey(b, FW_VK_SPACE); }},
                    DISABLED_INPUT_CASE{"ClickOnButton", [](FW_HWND, FW_HWND b) { FwProbeClick(b); }},
                    DISABLED_INPUT_CASE{"ClickOnWindow",
                                        [](FW_HWND w, FW_HWND) { FwProbeClick(w, EFwMouse::Left, false, 5, 5); }},
                    DISABLED_INPUT_CASE{"CloseRequest", [](FW_HWND w, FW_HWND) { TestRequestClose(w); }}),
    [](const testing::TestParamInfo<DISABLED_INPUT_CASE>& p) { return std::string(p.param.pszName); });

// Pop-ups run modally over the main window.
class PopupWindow : public testing::Test {
protected:
    void SetUp() override
    {
        theApp.m_pMainWnd = &m_owner;
        ASSERT_TRUE(m_owner.Create(nullptr));
    }
    void TearDown() override { theApp.m_pMainWnd = nullptr; }
    // Runs fn from the pop-up's modal loop once it shows.
    void WhenShown(std::function<void(FW_HWND)> fn)
    {
        FwProbeAfter(0, [fn] {
            if (!FwProbePumpUntil([] { return FwProbeTopLevels().size() >= 2; }, 3000)) {
                ADD_FAILURE() << "the pop-up did not show";
                return;
            }
            fn(FwProbeTopLevels().back());
        });
    }
    bool OwnerEnabled() const { return Backend().IsWindowEnabled(m_owner.GetSafeHwnd()); }

    CSplashOwner m_owner;
};

TEST_F(PopupWindow, MessagePopupEndsOnEnterNotOnEscape)
{
    CPopupDlg dlg(POPUP_CONN_ERROR);
    bool bOwnerDisabled = false;
    bool bStillUpAfterEscape = false;
    WhenShown([&](FW_HWND hPopup) {
        bOwnerDisabled = !OwnerEnabled();
        SavePicture("conn-error", m_owner.GetSafeHwnd());
        FwProbeKey(hPopup, FW_VK_ESCAPE);
        Settle();
        bStillUpAfterEscape = !dlg.IsEnded();
        FwProbeKey(hPopup, FW_VK_RETURN);
    });
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
    EXPECT_TRUE(bOwnerDisabled);
    EXPECT_TRUE(bStillUpAfterEscape);
    EXPECT_TRUE(OwnerEnabled());
}

TEST_F(PopupWindow, ButtonWithoutFaceStillEndsIt)
{
    const std::uint32_t arrFrames[4] = {IMG_POP_LATEST, 0, 0, 0};
    CPopupDlg dlg(IDD_POPUP, IMG_POPUP_BACKGROUND, arrFrames, 0, nullptr);
    WhenShown([&](FW_HWND hPopup) { FwProbeClick(Backend().GetDlgItem(hPopup, IDC_BUTTON1)); });
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
}

std::atomic<bool> g_bRelease{false};
std::atomic<int> g_nWorkerResult{1};
int HeldWorker(CAppState&, ITransferProgress*, const std::stop_token&)
{
    while (!g_bRelease)
        std::this_thread::sleep_for(5ms);
    return g_nWorkerResult;
}

class ProgressPopup : public PopupWindow, public testing::WithParamInterface<int> {};

TEST_P(ProgressPopup, EndsWithItsWorkersResultOnly)
{
    g_bRelease = false;
    g_nWorkerResult = GetParam();
    CPopupDlg dlg(POPUP_SENDING, &HeldWorker);
    bool bUpBeforeRelease = false;
    WhenShown([&](FW_HWND hPopup) {
        SavePicture("sending", m_owner.GetSafeHwnd());
        FwProbeKey(hPopup, FW_VK_RETURN);
        FwProbeKey(hPopup, FW_VK_ESCAPE);
        FwProbeClick(hPopup);
        TestRequestClose(hPopup);
        TestRequestClose(m_owner.GetSafeHwnd());  // the disabled owner takes none
        Settle();
        bUpBeforeRelease = !dlg.IsEnded() && Backend().IsWindowVisible(hPopup) && !m_owner.IsEnded();
        g_bRelease = true;
    });
    EXPECT_EQ(dlg.DoModal(), GetParam() != 0 ? FW_IDOK : FW_IDCANCEL);
    EXPECT_TRUE(bUpBeforeRelease);
}

INSTANTIATE_TEST_SUITE_P(Popup, ProgressPopup, testing::Values(1, 0));

TEST_F(PopupWindow, WorkerDoneBeforeTheWindowShows)
{
    g_bRelease = true;
    g_nWorkerResult = 1;
    CPopupDlg dlg(POPUP_SENDING, &HeldWorker);
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
}

// A transfer as the pop-up's worker runs it, told through the pop-up's
// progress sink: a flood of reports up to half the package, a pause there,
// then (once released) the rest, the last byte and a settle wait.
constexpr std::uint64_t QW_FAKE_TOTAL = (std::uint64_t{1} << 33) + 12345;  // beyond 32 bits
constexpr auto FLOOD_TIME = 700ms;
std::atomic<bool> g_bHalfShown{false};
int ReportingWorker(CAppState&, ITransferProgress* pProgress, const std::stop_token&)
{
    if (pProgress == nullptr)
        return 0;
    const std::uint64_t qwHalf = QW_FAKE_TOTAL / 2;
    const auto tEnd = Clock::now() + FLOOD_TIME;
    std::uint64_t qwSent = 0;
    while (Clock::now() < tEnd) {
        qwSent = std::min(qwHalf, qwSent + 2048);
        pProgress->OnProgress(STransferProgress{qwSent, QW_FAKE_TOTAL, -1});
        std::this_thread::sleep_for(50us);
    }
    pProgress->OnProgress(STransferProgress{qwHalf, QW_FAKE_TOTAL, -1});
    // Past the throttle's gap the same report goes through.
    std::this_thread::sleep_for(2 * PROGRESS_POST_GAP);
    pProgress->OnProgress(STransferProgress{qwHalf, QW_FAKE_TOTAL, -1});
    const auto tGiveUp = Clock::now() + 10s;
    while (!g_bHalfShown && Clock::now() < tGiveUp)
        std::this_thread::sleep_for(5ms);
    pProgress->OnProgress(STransferProgress{QW_FAKE_TOTAL - 1, QW_FAKE_TOTAL, -1});
    pProgress->OnProgress(STransferProgress{QW_FAKE_TOTAL, QW_FAKE_TOTAL, -1});
    pProgress->OnProgress(STransferProgress{QW_FAKE_TOTAL, QW_FAKE_TOTAL, 1});
    pProgress->OnProgress(STransferProgress{QW_FAKE_TOTAL, QW_FAKE_TOTAL, 0});
    return 1;
}

// The share of dark pixels in a rectangle of the picture.
double DarkShare(const CBitmap& picture, const FW_RECT& rc)
{
    int nDark = 0;
    int nAll = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            const std::uint32_t dw = FwProbePixel(picture, x, y);
            nDark += ((dw >> 16) & 0xFF) < 128 && ((dw >> 8) & 0xFF) < 128 ? 1 : 0;
            ++nAll;
        }
    }
    return nAll > 0 ? static_cast<double>(nDark) / nAll : 0;
}

TEST_F(PopupWindow, SendingPopupShowsTheShareSentThenTheSettleWait)
{
    g_bHalfShown = false;
    CPopupDlg dlg(POPUP_SENDING, &ReportingWorker);
    unsigned nMessagesInFlood = 0;
    bool bHalfReached = false;
    FW_PROBE_ACCESSIBLE heard;
    int nPercentShown = -1;
    std::unique_ptr<CBitmap> pPicture;
    FW_RECT rcClient{};
    WhenShown([&](FW_HWND hPopup) {
        bHalfReached = FwProbePumpUntil(
            [&] { return dlg.GetProgress().qwSent == QW_FAKE_TOTAL / 2 && dlg.GetProgressMessages() > 1; }, 5000);
        nMessagesInFlood = dlg.GetProgressMessages();
        Settle();
        heard = FwProbeAccessible(hPopup);
        nPercentShown = ProgressPercent(dlg.GetProgress());
        SavePicture("sending-half", m_owner.GetSafeHwnd());
        pPicture = FwProbeGrab(hPopup);
        rcClient = dlg.GetClientRect();
        g_bHalfShown = true;
    });
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
    g_bHalfShown = true;
    ASSERT_TRUE(bHalfReached);
    // About ten a second: the flood and the pause, the first report and
    // the repeat after the gap, with slack for a late timer.
    const auto nFloodMs = std::chrono::duration_cast<std::chrono::milliseconds>(FLOOD_TIME + 2 * PROGRESS_POST_GAP);
    EXPECT_LE(nMessagesInFlood, static_cast<unsigned>(nFloodMs.count() / PROGRESS_POST_GAP.count()) + 3);
    EXPECT_GE(nMessagesInFlood, 2u);
    // A screen reader hears the pop-up's words and the share sent.
    EXPECT_EQ(heard.strName, L"Sending the firmware\u2026");
    EXPECT_EQ(heard.strDescription, ScreenSpeech(IMG_POP_SENDING).strDescription);
    EXPECT_EQ(heard.nProgress, nPercentShown);
    EXPECT_TRUE(heard.bDialog);
    EXPECT_GE(heard.nProgress, 49);

    // Half the bar in the pictures' blue, the rest in the track's grey,
    // and figures under it.
    ASSERT_NE(pPicture, nullptr);
    const FW_RECT rcBar = ProgressBarRect(rcClient);
    const int yMid = (rcBar.top + rcBar.bottom) / 2;
    EXPECT_EQ(FwProbePixel(*pPicture, rcBar.left + rcBar.Width() / 4, yMid) & 0xFFFFFF, PROGRESS_FILL_COLOUR);
    EXPECT_EQ(FwProbePixel(*pPicture, rcBar.left + rcBar.Width() * 3 / 4, yMid) & 0xFFFFFF, PROGRESS_TRACK_COLOUR);
    EXPECT_GT(DarkShare(*pPicture, ProgressFiguresRect(rcClient)), 0.01);

    // Every report up to the end reached the pop-up before its result: the
    // bar full and the settle wait at its end.
    EXPECT_EQ(dlg.GetProgress().qwSent, QW_FAKE_TOTAL);
    EXPECT_EQ(dlg.GetProgress().nSettleSecondsLeft, 0);
}

// Each frame change as the pop-up makes it, with its time from the start of
// the frame timer.
class CTimedPopup : public CPopupDlg {
public:
    using CPopupDlg::CPopupDlg;
    bool OnInitDialog() override
    {
        m_tStart = Clock::now();
        return CPopupDlg::OnInitDialog();
    }
    void OnTimer(unsigned nIdEvent) override
    {
        CPopupDlg::OnTimer(nIdEvent);
        if (m_listFrames.size() == 3)
            return;  // the Enter below is on its way
        m_listFrames.push_back(GetFrameIndex());
        m_listTimes.push_back(MsBetween(m_tStart, Clock::now()));
        if (m_listFrames.size() == 3)
            FwProbeKey(GetSafeHwnd(), FW_VK_RETURN);
    }
    Clock::time_point m_tStart;
    std::vector<int> m_listFrames;
    std::vector<long long> m_listTimes;
};

TEST_F(PopupWindow, SeveralFramesChangeOnceASecond)
{
    const std::uint32_t arrFrames[4] = {IMG_POP_LATEST, IMG_POP_CONN_ERROR, IMG_POP_FAILED, 0};
    CTimedPopup dlg(IDD_POPUP, IMG_POPUP_BACKGROUND, arrFrames, IMG_BTN_OK, nullptr);
    ASSERT_EQ(g_PopupFramePeriod.Get(), POPUP_FRAME_PERIOD_MS);
    EXPECT_EQ(dlg.GetFrameIndex(), 0);
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
    EXPECT_EQ(dlg.m_listFrames, (std::vector<int>{1, 2, 0}));
    // The n-th change never comes before n periods (one coarse platform
    // timer tick allowed); the upper bound allows for a loaded machine.
    for (std::size_t i = 0; i < dlg.m_listTimes.size(); ++i) {
        const long long msDue = static_cast<long long>((i + 1) * POPUP_FRAME_PERIOD_MS);
        EXPECT_GE(dlg.m_listTimes[i], msDue - 16) << i;
        EXPECT_LT(dlg.m_listTimes[i], msDue + 5000) << i;
    }
    EXPECT_EQ(dlg.GetTimerId(), 0u);
}

// Whole runs: the real wizard, its pop-ups and the update logic against a
// simulated machine, pressed through by the demo's walkthrough driver.
class CPackageOps : public CWizardOps {
public:
    explicit CPackageOps(std::wstring strFolder) : m_strFolder(std::move(strFolder)) {}
    int FindFirmware() override { return FindFirmwareFileIn(m_strFolder.c_str(), CAppState::Get()); }

private:
    std::wstring m_strFolder;
};

class WizardRun : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < 20000; ++i)
            m_strPackage.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
        m_dir.WriteFile("KORVI_Ver1.20.bin", m_strPackage);
    }
    int Run()
    {
        CPackageOps ops(m_dir.FolderText());
        CMainDlg dlg(nullptr, &ops);
        theApp.m_pMainWnd = &dlg;
        int nPicture = 0;
        CWalkthrough walk(dlg, [&](const std::string& strName, int nVisit) {
            if (nVisit == 1) {
                ++nPicture;
                SavePicture((nPicture < 10 ? "0" : "") + std::to_string(nPicture) + "-" + strName, dlg.GetSafeHwnd());
            }
        });
        const int nResult = dlg.DoModal();
        theApp.m_pMainWnd = nullptr;
        m_listScreens = walk.Screens();
        m_nLastStep = dlg.m_nStep;
        EXPECT_FALSE(walk.Stuck());
        return nResult;
    }
    bool Saw(const std::string& strName) const
    {
        return std::find(m_listScreens.begin(), m_listScreens.end(), strName) != m_listScreens.end();
    }
    int Count(const std::string& strName) const
    {
        return static_cast<int>(std::count(m_listScreens.begin(), m_listScreens.end(), strName));
    }

    CTunableScope m_settle{g_TransferSettleTime, 100};
    CTempDir m_dir;
    std::string m_strPackage;
    std::vector<std::string> m_listScreens;
    int m_nLastStep = 0;
};

TEST_F(WizardRun, UpdateEndsOnTheSuccessScreenWithThePackageOnTheMachine)
{
    SSimScenario sim;
    sim.strReply = "KORVI V1.10 S";
    CSimMachine machine(sim);
    machine.Plug();
    EXPECT_EQ(Run(), FW_IDOK);
    EXPECT_EQ(m_nLastStep, STEP_UPDATED);
    for (int nStep : {STEP_TITLE, STEP_CONNECT, STEP_CONFIRM, STEP_SEND, STEP_WAIT_LED, STEP_UPDATED}) {
        const std::string strName = nStep == STEP_TITLE ? "title" : StepScreenName(nStep);
        EXPECT_EQ(Count(strName), 1) << strName;
    }
    EXPECT_EQ(Count(PopupScreenName(IMG_POP_POWER_OFF)), 1);
    const std::vector<std::uint8_t> arrBytes = machine.Bytes();
    EXPECT_EQ(std::string(arrBytes.begin(), arrBytes.end()), "FG" + m_strPackage);
}

TEST_F(WizardRun, FailedCheckShowsTheConnectionErrorAndStays)
{
    // No machine plugged.
    EXPECT_EQ(Run(), FW_IDCANCEL);
    EXPECT_EQ(m_nLastStep, STEP_CONNECT);
    EXPECT_TRUE(Saw(PopupScreenName(IMG_POP_CONN_ERROR)));
    EXPECT_GE(Count(StepScreenName(STEP_CONNECT)), 2);
    EXPECT_FALSE(Saw(StepScreenName(STEP_CONFIRM)));
}

TEST_F(WizardRun, TwoFailedTransfersEndOnContactSupport)
{
    // The machine breaks off after 4 KiB and takes no new connection; the
    // package is larger than the channel buffers, so the writer sees it.
    m_strPackage.assign(std::size_t{1} << 20, 'x');
    m_dir.WriteFile("KORVI_Ver1.20.bin", m_strPackage);
    SSimScenario sim;
    sim.strReply = "KORVI V1.10 S";
    sim.nStopAfterBytes = 4096;
    sim.bKeepBytes = false;
    CSimMachine machine(sim);
    machine.Plug();
    EXPECT_EQ(Run(), FW_IDOK);
    EXPECT_EQ(m_nLastStep, STEP_CONTACT_SUPPORT);
    EXPECT_EQ(Count(PopupScreenName(IMG_POP_FAILED)), 1);
    EXPECT_TRUE(Saw(StepScreenName(STEP_CONTACT_SUPPORT)));
    EXPECT_FALSE(Saw(StepScreenName(STEP_WAIT_LED)));
}

// The success screen watches the machine restart (the user takes its power
// away and gives it back) and shows what it reports, in place; CLOSE ends
// the watch at once whatever it is doing.
struct RESTART_CASE {
    const char* pszName;
    const char* pszRestartReply;  // nullptr: the machine is never restarted
    ERestartState eExpected;
    const char* pszScreen;  // the success screen's last name
    const wchar_t* pszVersion;
};

void PrintTo(const RESTART_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class WizardRestart : public WizardRun, public testing::WithParamInterface<RESTART_CASE> {
protected:
    CTunableScope m_poll{g_RestartPollPeriod, 50};
};

// Pixels of the figures' full ink in the version box of a picture of the
// window (its client area at the bottom centre of the picture).
int DigitPixels(const CBitmap& picture, const FW_RECT& rcClient)
{
    const int dx = (picture.GetWidth() - rcClient.Width()) / 2;
    const int dy = picture.GetHeight() - rcClient.Height() - dx;
    const int x0 = dx + RC_RESTART_VERSION.x * rcClient.Width() / CX_FULL_IMAGE;
    const int y0 = dy + RC_RESTART_VERSION.y * rcClient.Height() / CY_FULL_IMAGE;
    const int x1 = dx + (RC_RESTART_VERSION.x + RC_RESTART_VERSION.cx) * rcClient.Width() / CX_FULL_IMAGE;
    const int y1 = dy + (RC_RESTART_VERSION.y + RC_RESTART_VERSION.cy) * rcClient.Height() / CY_FULL_IMAGE;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += FwProbePixel(picture, x, y) == (0xFF000000u | DIGIT_COLOUR) ? 1 : 0;
    return n;
}

TEST_P(WizardRestart, ShowsWhatTheMachineReportsAfterItsRestart)
{
    const RESTART_CASE& c = GetParam();
    SSimScenario sim;
    sim.strReply = "KORVI V1.10 S";
    sim.nPackageBytes = m_strPackage.size();
    sim.strRestartReply = c.pszRestartReply != nullptr ? c.pszRestartReply : "";
    CSimMachine machine(sim);
    machine.Plug();

    CPackageOps ops(m_dir.FolderText());
    CMainDlg dlg(nullptr, &ops);
    theApp.m_pMainWnd = &dlg;
    WALK_OPTIONS options;
    options.bAwaitRestart = c.pszRestartReply != nullptr;
    bool bUnplugged = false;
    bool bPluggedAgain = false;
    int nWaitingDigits = -1;
    int nShownDigits = -1;
    Clock::time_point tClose{};
    FW_PROBE_ACCESSIBLE heardWaiting;
    FW_PROBE_ACCESSIBLE heardShown;
    const std::string strWaiting = StepScreenName(STEP_UPDATED);
    CWalkthrough walk(
        dlg,
        [&](const std::string& strName, int nVisit) {
            if (nVisit != 1)
                return;
            SavePicture(strName, dlg.GetSafeHwnd());
            std::unique_ptr<CBitmap> pPicture = FwProbeGrab(dlg.GetSafeHwnd());
            if (strName == strWaiting && pPicture)
                nWaitingDigits = DigitPixels(*pPicture, dlg.GetClientRect());
            if (strName == c.pszScreen && strName != strWaiting && pPicture)
                nShownDigits = DigitPixels(*pPicture, dlg.GetClientRect());
            if (strName == strWaiting && options.bAwaitRestart) {
                machine.Unplug();
                bUnplugged = true;
            }
            if (strName == strWaiting)
                heardWaiting = FwProbeAccessible(dlg.GetSafeHwnd());
            if (strName == c.pszScreen)
                heardShown = FwProbeAccessible(dlg.GetSafeHwnd());
            if (strName == c.pszScreen)
                tClose = Clock::now();  // the walkthrough presses CLOSE now
        },
        options);
    // The user gives the power back once the machine has gone.
    CFwTicker ticker(20, [&] {
        if (bUnplugged && !bPluggedAgain && dlg.GetRestartState() == ERestartState::Gone) {
            machine.Plug();
            bPluggedAgain = true;
        }
    });
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
    const auto msClose = MsBetween(tClose, Clock::now());
    theApp.m_pMainWnd = nullptr;
    EXPECT_FALSE(walk.Stuck());
    EXPECT_EQ(dlg.m_nStep, STEP_UPDATED);
    EXPECT_EQ(dlg.GetRestartState(), c.eExpected);
    EXPECT_EQ(dlg.GetRestartVersion(), c.pszVersion);
    // What the program's exit status is made from.
    EXPECT_EQ(dlg.m_eOutcome,
              c.eExpected == ERestartState::NotTaken ? EWizardOutcome::OldAfterRestart : EWizardOutcome::Updated);
    EXPECT_EQ(walk.Count(strWaiting), 1);
    EXPECT_EQ(walk.Screens().back(), c.pszScreen);
    // The version is written into its box once the machine has reported.
    EXPECT_EQ(nWaitingDigits, 0);
    if (c.pszRestartReply != nullptr) {
        // The fully inked pixels of "1.20" at the caption's size: about 30.
        EXPECT_GT(nShownDigits, 15);
    }
    // A screen reader hears the band and the version as they change.
    const SAccessibleText waiting = ScreenSpeechWithBand(IMG_UPDATED, IMG_RESTART_WAITING, L"");
    EXPECT_EQ(heardWaiting.strName, waiting.strName);
    EXPECT_EQ(heardWaiting.strDescription, waiting.strDescription);
    const SAccessibleText shown =
        c.eExpected == ERestartState::Confirmed  ? ScreenSpeechWithBand(IMG_UPDATED, IMG_RESTART_CONFIRMED, L"1.20")
        : c.eExpected == ERestartState::NotTaken ? ScreenSpeechWithBand(IMG_RESTART_NOT_TAKEN, 0, L"1.10", L"1.20")
                                                 : waiting;
    EXPECT_EQ(heardShown.strName, shown.strName);
    EXPECT_EQ(heardShown.strDescription, shown.strDescription);
    // CLOSE ends the run at once, the watch with it.
    EXPECT_LT(msClose, 1000);
    // The package went whole, then the restarted machine was asked once.
    const std::vector<std::uint8_t> arrBytes = machine.Bytes();
    EXPECT_EQ(std::string(arrBytes.begin(), arrBytes.end()),
              "FG" + m_strPackage + (c.pszRestartReply != nullptr ? "FG" : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Main, WizardRestart,
    testing::Values(RESTART_CASE{"confirmed", "KORVI V1.20 S", ERestartState::Confirmed, "step6-updated-confirmed",
                                 L"V1.20"},
                    RESTART_CASE{"not_taken", "", ERestartState::NotTaken, "step6-updated-not-taken", L"V1.10"},
                    RESTART_CASE{"closed_while_waiting", nullptr, ERestartState::Waiting, "step6-updated", L""}),
    [](const testing::TestParamInfo<RESTART_CASE>& param) { return std::string(param.param.pszName); });

// Keys reach the filters as their virtual keys on every backend: the
// backend names the window system's keys with the framework's numbers, and
// the probe makes a key from its number through the same table.
const FW_WPARAM ARR_NAMED_KEYS[] = {'A',         'Z',        '0',          '9',          FW_VK_F1,   FW_VK_F1 + 11,
                                    FW_VK_LEFT,  FW_VK_UP,   FW_VK_RIGHT,  FW_VK_DOWN,   FW_VK_HOME, FW_VK_END,
                                    FW_VK_PRIOR, FW_VK_NEXT, FW_VK_INSERT, FW_VK_DELETE, FW_VK_BACK};

// A window without buttons that notes every key-down its filter sees.
class CKeyRecordingDlg : public CFwDialog {
public:
    CKeyRecordingDlg() : CFwDialog(FindDialogTemplate(IDD_POPUP_NOBUTTON)) {}
    bool PreTranslateMessage(const FW_MSG& msg) override
    {
        if (msg.message == FW_WM_KEYDOWN)
            m_listKeys.push_back(msg.wParam);
        return CFwDialog::PreTranslateMessage(msg);
    }
    std::vector<FW_WPARAM> m_listKeys;
};

class ProbeKeys : public testing::TestWithParam<FW_WPARAM> {};

TEST_P(ProbeKeys, ReachTheFiltersAsTheirVirtualKeys)
{
    CKeyRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    ASSERT_TRUE(FwProbeKey(dlg.GetSafeHwnd(), GetParam()));
    EXPECT_TRUE(FwProbePumpUntil([&dlg] { return !dlg.m_listKeys.empty(); }, 3000));
    EXPECT_EQ(dlg.m_listKeys, std::vector<FW_WPARAM>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Keys, ProbeKeys, testing::ValuesIn(ARR_NAMED_KEYS));

// The stale-press rule, written once for both backends: a press given
// before the window showed its face is dropped, one given since is taken,
// and one the window system gave no time for (0: Wayland clients such as
// wtype send no time) is taken as given now.
enum class EPressTime { None, LongBefore, JustBefore, Since };
struct STALE_CASE {
    const char* pszName;
    unsigned nMessage;
    EPressTime eTime;
    bool bDropped;
};

class StalePress : public testing::TestWithParam<STALE_CASE> {};

TEST_P(StalePress, IsDroppedWhenGivenBeforeTheFaceShowed)
{
    const STALE_CASE& c = GetParam();
    CKeyRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    CFwBackend* pBackend = FwGetBackend();
    ASSERT_NE(pBackend, nullptr);
    const std::uint32_t nBefore = pBackend->GetInputTime();
    dlg.MarkShown();
    const std::uint32_t nSince = pBackend->GetInputTime();
    FW_MSG msg{dlg.GetSafeHwnd(), c.nMessage, c.nMessage == FW_WM_KEYDOWN ? FW_WPARAM{'A'} : 0, 0};
    switch (c.eTime) {
    case EPressTime::None:
        msg.time = 0;
        break;
    case EPressTime::LongBefore:
        msg.time = nBefore - 100000;
        break;
    case EPressTime::JustBefore:
        msg.time = nBefore - 1;
        break;
    case EPressTime::Since:
        msg.time = nSince;
        break;
    }
    EXPECT_EQ(dlg.IsStalePress(msg), c.bDropped);
    // The filter drops it; a letter or a click it takes goes on to the
    // window.
    EXPECT_EQ(dlg.PreTranslateMessage(msg), c.bDropped);
}

INSTANTIATE_TEST_SUITE_P(Presses, StalePress,
                         testing::Values(STALE_CASE{"KeyWithoutTime", FW_WM_KEYDOWN, EPressTime::None, false},
                                         STALE_CASE{"ClickWithoutTime", FW_WM_LBUTTONDOWN, EPressTime::None, false},
                                         STALE_CASE{"KeyLongBefore", FW_WM_KEYDOWN, EPressTime::LongBefore, true},
                                         STALE_CASE{"KeyJustBefore", FW_WM_KEYDOWN, EPressTime::JustBefore, true},
                                         STALE_CASE{"ClickJustBefore", FW_WM_LBUTTONDOWN, EPressTime::JustBefore, true},
                                         STALE_CASE{"KeySince", FW_WM_KEYDOWN, EPressTime::Since, false},
                                         STALE_CASE{"ClickSince", FW_WM_LBUTTONDOWN, EPressTime::Since, false}),
                         [](const testing::TestParamInfo<STALE_CASE>& p) { return std::string(p.param.pszName); });

// Real input: keys and clicks through the window system's own input path
// (GuiTestDriver.h), so that its focus and activation decide where they go,
// as for a user. Run by the ui.RealInput tests (a private X display on the
// xcb platform; a Wine desktop of their own): elsewhere other programs'
// windows would take the input, so these cases skip themselves there.
bool RealInputHere()
{
    return TestHasRealInput() && std::getenv("QUELT_REAL_INPUT") != nullptr;
}

// Ends every dialog that is up, newest first: a run that hangs must fail,
// not wait in a modal loop for ever.
void EndEveryDialog(const std::string& strWhy)
{
    ADD_FAILURE() << strWhy << "; the focus is on " << Backend().GetFocus();
    std::vector<FW_HWND> listTop = FwProbeTopLevels();
    for (auto it = listTop.rbegin(); it != listTop.rend(); ++it)
        if (auto* pDlg = dynamic_cast<CFwDialog*>(Backend().FromHandle(*it)))
            pDlg->EndDialog(-2);
}

bool FocusComesTo(FW_HWND hWnd)
{
    return FwProbePumpUntil([hWnd] { return Backend().GetFocus() == hWnd; }, 5000);
}

// The screen a top-level window shows, as the walkthrough names them.
std::string ScreenOf(const CMainDlg& dlg, FW_HWND hTop)
{
    CFwWnd* pWnd = Backend().FromHandle(hTop);
    if (dynamic_cast<CSplashDlg*>(pWnd) != nullptr)
        return "title";
    if (auto* pPopup = dynamic_cast<CPopupDlg*>(pWnd))
        return PopupScreenName(pPopup->GetFirstFrameId());
    if (pWnd == &dlg && dlg.GetBackground() != nullptr)
        return StepScreenName(dlg.m_nStep);
    return {};
}

class RealInputMain : public MainWindow {
protected:
    void SetUp() override
    {
        if (!RealInputHere())
            GTEST_SKIP() << "real input runs in ui.RealInput";
        CFwDialog::ResetFocusCues();
        // The last test's last click is no half of a double click here.
        FwPressMemory().Forget();
        MainWindow::SetUp();
    }
    // The main window at a step, with the keyboard focus on its default
    // button: the state every screen change must leave.
    void ShowReady(int nStep)
    {
        EndTitle();
        GoTo(nStep);
        ASSERT_TRUE(FocusComesTo(Button(m_dlg.GetDefID()))) << "step " << nStep;
    }
    // A point on the main window's OK of the one-button screens that the
    // right button of the two-button screen also covers: where a double
    // click's second press lands when the next screen comes quickly.
    void ClickOverlap(int nClicks)
    {
        // In dialog units: button 1 spans 171..291, button 2 261..381.
        const FW_RECT rc = FwProbeMapDialogRect(m_hDlg, FW_RECT{276, 221, 276, 221});
        ASSERT_TRUE(TestRealClick(m_hDlg, nClicks, rc.left, rc.top));
    }
    // The pointer moved onto the window first, and then onto that point:
    // Wine may give a click that comes with the move to the window the
    // pointer was over before, even one that is gone.
    void PointAtOverlap()
    {
        ASSERT_TRUE(TestRealClick(m_hDlg, 0, 2, 2));
        FwProbePump(200);
        ClickOverlap(0);
        FwProbePump(200);
    }
};

// The focus mark's corner pixels of a button in a picture of its dialog:
// the top edge of the mark starts white, black, white.
bool ShowsFocusMark(FW_HWND hDlg, FW_HWND hButton)
{
    std::unique_ptr<CBitmap> pPicture = FwProbeGrab(hDlg);
    if (!pPicture)
        return false;
    const FW_RECT rcDlg = Backend().GetWindowRect(hDlg);
    const FW_RECT rcButton = Backend().GetWindowRect(hButton);
    const int nInset = std::max(3, std::min(rcButton.Width(), rcButton.Height()) / 8);
    const int x = rcButton.left - rcDlg.left + nInset;
    const int y = rcButton.top - rcDlg.top + nInset;
    return FwProbePixel(*pPicture, x, y) == 0xFFFFFFFFu && FwProbePixel(*pPicture, x + 1, y) == 0xFF000000u &&
           FwProbePixel(*pPicture, x + 2, y) == 0xFFFFFFFFu && FwProbePixel(*pPicture, x, y + 1) == 0xFF000000u;
}

TEST_F(RealInputMain, FocusGoesToTheDefaultButtonOfEveryScreenAndShowsOnceKeysAreUsed)
{
    EndTitle();
    const auto focusOn = [](FW_HWND h) { return FwProbePumpUntil([h] { return Backend().GetFocus() == h; }, 3000); };
    EXPECT_TRUE(focusOn(Button(IDC_BUTTON1)));
    // Each screen hides or disables the button the last one focused.
    for (int nStep : {STEP_CONFIRM, STEP_SEND, STEP_CONFIRM, STEP_UPDATED}) {
        GoTo(nStep);
        EXPECT_TRUE(focusOn(Button(m_dlg.GetDefID()))) << "step " << nStep;
    }
    // No mark until the keyboard is used.
    GoTo(STEP_CONFIRM);
    EXPECT_FALSE(ShowsFocusMark(m_hDlg, Button(IDC_BUTTON2)));
    // Tab moves to CANCEL, Shift+Tab back to OK; the mark follows the
    // focus.
    ASSERT_TRUE(TestRealKeys({FW_VK_TAB}));
    EXPECT_TRUE(focusOn(Button(IDC_BUTTON3)));
    EXPECT_TRUE(FwProbePumpUntil([this] { return ShowsFocusMark(m_hDlg, Button(IDC_BUTTON3)); }, 3000));
    EXPECT_FALSE(ShowsFocusMark(m_hDlg, Button(IDC_BUTTON2)));
    SavePicture("confirm-cancel-focused", m_hDlg);
    ASSERT_TRUE(TestRealKeys({FW_VK_TAB | TEST_SHIFT}));
    EXPECT_TRUE(focusOn(Button(IDC_BUTTON2)));
    EXPECT_TRUE(FwProbePumpUntil([this] { return ShowsFocusMark(m_hDlg, Button(IDC_BUTTON2)); }, 3000));
    EXPECT_EQ(m_dlg.m_nStep, STEP_CONFIRM);
    EXPECT_FALSE(m_dlg.IsEnded());
}

// A new screen is told as readers hear it: the window itself takes the
// focus (a reader reads its heading and body), then the default button. A
// screen that comes while the window has the focus (a quick press) has the
// button take it first, or a reader would take the window's focus as no
// change.
TEST_F(RealInputMain, ANewScreenTakesTheFocusToTheWindowThenToTheDefaultButton)
{
    const CTunableScope delay(g_AnnounceFocusDelay, 300);
    ShowReady(STEP_CONNECT);
    // The holders of the focus in turn until the announcement ends.
    const auto holders = [this] {
        std::vector<FW_HWND> listHolders;
        FwProbePumpUntil(
            [&] {
                const FW_HWND hFocus = Backend().GetFocus();
                if (listHolders.empty() || listHolders.back() != hFocus)
                    listHolders.push_back(hFocus);
                return !m_dlg.IsAnnouncing();
            },
            5000);
        return listHolders;
    };
    m_dlg.m_nStep = STEP_CONFIRM;
    m_dlg.ShowStep(STEP_CONFIRM - 1);
    EXPECT_EQ(holders(), (std::vector<FW_HWND>{m_hDlg, Button(IDC_BUTTON2)}));
    m_dlg.m_nStep = STEP_SEND;
    m_dlg.ShowStep(STEP_SEND - 1);
    ASSERT_EQ(Backend().GetFocus(), m_hDlg);
    m_dlg.m_nStep = STEP_CONFIRM;
    m_dlg.ShowStep(STEP_CONFIRM - 1);
    // The window had it: the button (once the new face is laid out), the
    // window, the button.
    EXPECT_EQ(holders(), (std::vector<FW_HWND>{Button(IDC_BUTTON2), m_hDlg, Button(IDC_BUTTON2)}));
}

TEST_F(RealInputMain, TwoQuickEntersOnTheTitlePressNothingOnTheNextScreen)
{
    ASSERT_TRUE(FocusComesTo(CSplashDlg::s_pSplash->GetSafeHwnd()));
    ASSERT_TRUE(TestRealKeys({FW_VK_RETURN, FW_VK_RETURN}));
    // The first ends the title. The second reaches the connect screen
    // (Win32 routes a key when it is read) or the gone title (X, when it is
    // made); either way it must press nothing.
    ASSERT_TRUE(FwProbePumpUntil([this] { return m_dlg.m_nStep == STEP_CONNECT; }, 5000));
    // A deliberate Enter on the shown screen works at once; input is
    // handled in order, so the quick one has been handled before it.
    ASSERT_TRUE(FocusComesTo(Button(IDC_BUTTON1)));
    ASSERT_TRUE(TestRealKeys({FW_VK_RETURN}));
    EXPECT_TRUE(FwProbePumpUntil([this] { return m_dlg.m_nStep != STEP_CONNECT; }, 5000));
    Settle();
    EXPECT_EQ(m_ops.m_nChecks, 1);
    EXPECT_EQ(m_dlg.m_nStep, STEP_CONFIRM);
    EXPECT_TRUE(m_ops.m_listPopups.empty());
}

// A held Enter presses OK once. The key's repeats reach the screen that
// follows and press nothing there: each would press the new screen's
// default button, and a held key runs the wizard to its end. Pressed anew,
// Enter acts.
TEST_F(RealInputMain, AHeldEnterPressesOnceNotOnTheScreensThatFollow)
{
    ShowReady(STEP_CONNECT);
    const int nEntersBefore = m_dlg.m_nEnters;
    ASSERT_TRUE(TestRealKeyDown(FW_VK_RETURN));
    // The first press and some thirty repeats (a second or so), the check
    // between them.
    const bool bRepeated =
        FwProbePumpUntil([&] { return m_dlg.m_nStep != STEP_CONNECT && m_dlg.m_nEnters >= nEntersBefore + 30; }, 8000);
    ASSERT_TRUE(TestRealKeyUp(FW_VK_RETURN));
    ASSERT_TRUE(bRepeated) << m_dlg.m_nEnters - nEntersBefore << " presses; step " << m_dlg.m_nStep;
    Settle();
    EXPECT_EQ(m_ops.m_nChecks, 1);
    EXPECT_EQ(m_dlg.m_nStep, STEP_CONFIRM);
    EXPECT_FALSE(m_dlg.IsEnded());
    EXPECT_TRUE(m_ops.m_listPopups.empty());
    ASSERT_TRUE(FocusComesTo(Button(m_dlg.GetDefID())));
    ASSERT_TRUE(TestRealKeys({FW_VK_RETURN}));
    EXPECT_TRUE(
        FwProbePumpUntil([this] { return !m_ops.m_listPopups.empty() || m_dlg.m_nStep != STEP_CONFIRM; }, 5000));
}

struct DOUBLE_CLICK_CASE {
    int nStep;
    int nStepAfter;
    const POPUP_INFO* pPopup;  // the one pop-up the first click opens
};
void PrintTo(const DOUBLE_CLICK_CASE& c, std::ostream* os)
{
    *os << "step" << c.nStep;
}

class RealDoubleClick : public RealInputMain, public testing::WithParamInterface<DOUBLE_CLICK_CASE> {};

TEST_P(RealDoubleClick, OnOkActsOnceNotOnTheNextScreen)
{
    const DOUBLE_CLICK_CASE& c = GetParam();
    ShowReady(c.nStep);
    PointAtOverlap();
    ClickOverlap(2);
    ASSERT_TRUE(FwProbePumpUntil([this] { return m_dlg.m_nClicks == 2; }, 5000)) << m_dlg.m_nClicks;
    Settle();
    SavePicture("after", m_hDlg);
    EXPECT_EQ(m_dlg.m_nStep, c.nStepAfter);
    EXPECT_FALSE(m_dlg.IsEnded());
    EXPECT_EQ(m_ops.m_nChecks, c.nStep == STEP_CONNECT ? 1 : 0);
    std::vector<const POPUP_INFO*> listPopups;
    if (c.pPopup != nullptr)
        listPopups.push_back(c.pPopup);
    EXPECT_EQ(m_ops.m_listPopups, listPopups);
    // A deliberate click on the new screen works at once.
    EXPECT_TRUE(FocusComesTo(Button(m_dlg.GetDefID())));
    ClickOverlap(1);
    EXPECT_TRUE(FwProbePumpUntil([&] { return m_dlg.m_nStep != c.nStepAfter || m_dlg.IsEnded(); }, 5000));
}

// Connect's OK lies under the confirm screen's OK; send's and wait-for-
// LED's under the next screen's only button (wait-for-LED's next is CLOSE,
// which would end the program).
INSTANTIATE_TEST_SUITE_P(Main, RealDoubleClick,
                         testing::Values(DOUBLE_CLICK_CASE{STEP_CONNECT, STEP_CONFIRM, nullptr},
                                         DOUBLE_CLICK_CASE{STEP_CONFIRM, STEP_SEND, &POPUP_POWER_OFF},
                                         DOUBLE_CLICK_CASE{STEP_SEND, STEP_WAIT_LED, &POPUP_SENDING},
                                         DOUBLE_CLICK_CASE{STEP_WAIT_LED, STEP_UPDATED, nullptr}));

// A double click at a user's pace: the first click acts and the next
// screen shows before the second click is given, still within the window
// system's double-click time and distance. The second click completes a
// double click begun on the screen before and must not act on the new one
// (on wait-for-LED it would press CLOSE of "Update complete" and end the
// program); a click after the double-click time acts.
struct ACROSS_CASE {
    const char* pszName;
    int nStep;  // STEP_TITLE: the first click lands on the title window
    int nStepAfter;
    int nChecksAfter;  // version checks once the first click has acted
};
void PrintTo(const ACROSS_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class RealDoubleClickAcross : public RealInputMain, public testing::WithParamInterface<ACROSS_CASE> {};

TEST_P(RealDoubleClickAcross, TheSecondClickGivenAfterTheNewScreenShowsDoesNotActOnIt)
{
    const ACROSS_CASE& c = GetParam();
    if (c.nStep == STEP_TITLE) {
        // Where the program shows them: both centred on the work area.
        m_dlg.CenterWindow();
        ASSERT_EQ(Backend().GetWindowRect(m_hDlg), Backend().GetWindowRect(CSplashDlg::s_pSplash->GetSafeHwnd()));
        ASSERT_TRUE(FocusComesTo(CSplashDlg::s_pSplash->GetSafeHwnd()));
    } else {
        ShowReady(c.nStep);
    }
    PointAtOverlap();
    // Room for a loaded machine's screen change between the two clicks.
    struct SDoubleClickTime {
        unsigned nOld = TestSetDoubleClickTime(1500);
        ~SDoubleClickTime() { TestSetDoubleClickTime(nOld); }
    } const doubleClickTime;
    const FW_DOUBLE_CLICK dbl = Backend().GetDoubleClick();
    ASSERT_EQ(dbl.nTimeMs, 1500u);
    const int nClicksBefore = m_dlg.m_nClicks;
    const Clock::time_point tFirst = Clock::now();
    ClickOverlap(1);
    ASSERT_TRUE(FwProbePumpUntil([&] { return m_dlg.m_nStep == c.nStepAfter && m_dlg.IsWindowEnabled(); }, 5000))
        << "step " << m_dlg.m_nStep;
    const long long msChange = MsBetween(tFirst, Clock::now());
    std::printf("the screen changed %lld ms after the first click (double-click time %u ms)\n", msChange, dbl.nTimeMs);
    ASSERT_LT(msChange + 100, static_cast<long long>(dbl.nTimeMs))
        << "the screen change was too slow for the second click to complete a double click";
    ClickOverlap(1);
    // The first click on the title closes it before any filter of the main
    // window sees it; the second reaches the main window's filters.
    const int nClicksWanted = nClicksBefore + (c.nStep == STEP_TITLE ? 1 : 2);
    ASSERT_TRUE(FwProbePumpUntil([&] { return m_dlg.m_nClicks == nClicksWanted; }, 5000)) << m_dlg.m_nClicks;
    EXPECT_LT(MsBetween(tFirst, Clock::now()), static_cast<long long>(dbl.nTimeMs) + 200);
    Settle();
    FwProbePump(100);
    SavePicture("after", m_hDlg);
    EXPECT_EQ(m_dlg.m_nStep, c.nStepAfter);
    EXPECT_FALSE(m_dlg.IsEnded());
    EXPECT_EQ(m_ops.m_nChecks, c.nChecksAfter);
    EXPECT_TRUE(m_ops.m_listPopups.empty());
    // Past the double-click time a click at the same place is a click of
    // its own: it acts on the screen that shows.
    FwProbePump(dbl.nTimeMs + 50);
    ASSERT_TRUE(FocusComesTo(Button(m_dlg.GetDefID())));
    ClickOverlap(1);
    EXPECT_TRUE(FwProbePumpUntil(
        [&] { return m_dlg.m_nStep != c.nStepAfter || m_dlg.IsEnded() || !m_ops.m_listPopups.empty(); }, 5000));
}

// Title to connect (OK in the centre), connect to confirm (its OK on the
// right overlaps connect's), wait-for-LED to "Update complete" (CLOSE in
// the same place as OK).
INSTANTIATE_TEST_SUITE_P(Main, RealDoubleClickAcross,
                         testing::Values(ACROSS_CASE{"Title", STEP_TITLE, STEP_CONNECT, 0},
                                         ACROSS_CASE{"Connect", STEP_CONNECT, STEP_CONFIRM, 1},
                                         ACROSS_CASE{"WaitLed", STEP_WAIT_LED, STEP_UPDATED, 0}),
                         [](const testing::TestParamInfo<ACROSS_CASE>& p) { return std::string(p.param.pszName); });

struct TWO_BUTTON_CASE {
    const char* pszName;
    std::vector<FW_WPARAM> keys;
    bool bCancel;  // CANCEL pressed, else OK
};
void PrintTo(const TWO_BUTTON_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class RealKeysTwoButtons : public RealInputMain, public testing::WithParamInterface<TWO_BUTTON_CASE> {};

TEST_P(RealKeysTwoButtons, PressTheFocusedButton)
{
    ShowReady(STEP_CONFIRM);
    ASSERT_TRUE(TestRealKeys(GetParam().keys));
    ASSERT_TRUE(FwProbePumpUntil([this] { return m_dlg.IsEnded() || !m_ops.m_listPopups.empty(); }, 5000));
    Settle();
    if (GetParam().bCancel) {
        EXPECT_TRUE(m_dlg.IsEnded());
        EXPECT_EQ(m_dlg.GetResult(), FW_IDCANCEL);
        EXPECT_TRUE(m_ops.m_listPopups.empty());
    } else {
        EXPECT_FALSE(m_dlg.IsEnded());
        EXPECT_EQ(m_ops.m_listPopups, std::vector<const POPUP_INFO*>{&POPUP_POWER_OFF});
        EXPECT_EQ(m_dlg.m_nStep, STEP_SEND);
    }
}

INSTANTIATE_TEST_SUITE_P(Main, RealKeysTwoButtons,
                         testing::Values(TWO_BUTTON_CASE{"Enter", {FW_VK_RETURN}, false},
                                         TWO_BUTTON_CASE{"Space", {FW_VK_SPACE}, false},
                                         TWO_BUTTON_CASE{"TabEnter", {FW_VK_TAB, FW_VK_RETURN}, true},
                                         TWO_BUTTON_CASE{"TabSpace", {FW_VK_TAB, FW_VK_SPACE}, true},
                                         TWO_BUTTON_CASE{"ShiftTabEnter", {FW_VK_TAB | TEST_SHIFT, FW_VK_RETURN}, true},
                                         TWO_BUTTON_CASE{"TabTabEnter", {FW_VK_TAB, FW_VK_TAB, FW_VK_RETURN}, false}),
                         [](const testing::TestParamInfo<TWO_BUTTON_CASE>& p) { return std::string(p.param.pszName); });

// Windows of the framework alone, where the window system's activation
// decides (so these run with the real input).
class RealInputWindows : public testing::Test {
protected:
    void SetUp() override
    {
        if (!RealInputHere())
            GTEST_SKIP() << "real input runs in ui.RealInput";
    }
    // Whether the focus comes to the window or to one of its controls.
    static bool FocusIn(const CFwWnd& wnd)
    {
        const auto isIn = [&wnd](FW_HWND hFocus) {
            return hFocus != 0 && (hFocus == wnd.GetSafeHwnd() || (Backend().GetDlgCtrlID(hFocus) != 0 &&
                                                                   Backend().GetParent(hFocus) == wnd.GetSafeHwnd()));
        };
        return FwProbePumpUntil([&isIn] { return isIn(Backend().GetFocus()); }, 5000);
    }
};

// Activation (CFwBackend::Activate), one policy on every backend: the
// newest shown window an owner owns takes the keyboard focus when the owner
// is brought to the front; with none shown, the owner takes it.
using RealActivation = RealInputWindows;

TEST_F(RealActivation, GoesToTheNewestShownWindowTheOwnerOwns)
{
    CFwDialog owner(FindDialogTemplate(IDD_QUELT_DIALOG));
    ASSERT_TRUE(owner.Create(nullptr));
    CFwDialog older(FindDialogTemplate(IDD_POPUP_NOBUTTON));
    ASSERT_TRUE(older.Create(&owner));
    CFwDialog newer(FindDialogTemplate(IDD_POPUP_NOBUTTON));
    ASSERT_TRUE(newer.Create(&owner));
    // Each window took the focus as it was shown; the window system is done
    // with that once the last one has it.
    ASSERT_TRUE(FocusIn(newer));
    Backend().Activate(older.GetSafeHwnd());
    ASSERT_TRUE(FocusIn(older)) << "the focus is on " << Backend().GetFocus();

    Backend().Activate(owner.GetSafeHwnd());
    EXPECT_TRUE(FocusIn(newer)) << "the focus is on " << Backend().GetFocus();
    newer.ShowWindow(false);
    Backend().Activate(owner.GetSafeHwnd());
    EXPECT_TRUE(FocusIn(older)) << "the focus is on " << Backend().GetFocus();
    older.ShowWindow(false);
    Backend().Activate(owner.GetSafeHwnd());
    EXPECT_TRUE(FocusIn(owner)) << "the focus is on " << Backend().GetFocus();
}

// Keys from the keyboard, through the window system's own translation
// (X keysyms on xcb, virtual keys on Win32): each reaches the filters as
// its virtual key, none as another key's.
using RealKeys = RealInputWindows;

TEST_F(RealKeys, ReachTheFiltersAsTheirVirtualKeys)
{
    CKeyRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    ASSERT_TRUE(FocusIn(dlg));
    const std::vector<FW_WPARAM> listKeys(std::begin(ARR_NAMED_KEYS), std::end(ARR_NAMED_KEYS));
    ASSERT_TRUE(TestRealKeys(listKeys));
    EXPECT_TRUE(FwProbePumpUntil([&] { return dlg.m_listKeys.size() >= listKeys.size(); }, 5000));
    EXPECT_EQ(dlg.m_listKeys, listKeys);
}

// A check that always fails, with its real pop-up.
class CFailingCheckOps : public CScriptedOps {
public:
    int CheckVersion(int* pnError) override
    {
        ++m_nChecks;
        *pnError = 1;
        return 0;
    }
    int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker) override
    {
        m_listPopups.push_back(&info);
        return CWizardOps::RunPopup(info, pfnWorker);
    }
};

class RealInputPopup : public testing::Test {
protected:
    void SetUp() override
    {
        if (!RealInputHere())
            GTEST_SKIP() << "real input runs in ui.RealInput";
        CFwDialog::ResetFocusCues();
    }
    void TearDown() override { theApp.m_pMainWnd = nullptr; }
};

TEST_F(RealInputPopup, FocusReturnsToTheScreenAfterEachPopupAndADoubleClickOnItsOkActsOnce)
{
    CFailingCheckOps ops;
    CCountingMainDlg dlg(nullptr, &ops);
    theApp.m_pMainWnd = &dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    if (CSplashDlg::s_pSplash != nullptr)
        CSplashDlg::s_pSplash->DestroyWindow();
    dlg.m_nStep = STEP_CONNECT;
    dlg.ShowStep(STEP_CONNECT - 1);
    const FW_HWND hOk = dlg.GetDlgItem(IDC_BUTTON1);
    ASSERT_TRUE(FocusComesTo(hOk));

    // Enter opens the connection error; Enter on it ends it, and the
    // screen's OK has the focus again: Enter opens it once more.
    int nStage = 0;
    bool bPopupFocused = false;
    const Clock::time_point tEnd = Clock::now() + 30s;
    CFwTicker ticker(20, [&] {
        const std::vector<FW_HWND> listTop = FwProbeTopLevels();
        if (listTop.size() < 2)
            return;
        if (Clock::now() > tEnd) {
            EndEveryDialog("the pop-up did not take the keys");
            return;
        }
        const FW_HWND hPopup = listTop.back();
        const FW_HWND hPopupOk = Backend().GetDlgItem(hPopup, IDC_BUTTON1);
        if (nStage == ops.m_nChecks || Backend().GetFocus() != hPopupOk)
            return;
        nStage = ops.m_nChecks;
        bPopupFocused = true;
        if (nStage == 1) {
            TestRealKeys({FW_VK_RETURN});
            return;
        }
        // The second time a double click, where the pop-up's OK lies over
        // the screen's OK.
        const FW_RECT rcPopupOk = Backend().GetWindowRect(hPopupOk);
        const FW_RECT rcOk = Backend().GetWindowRect(hOk);
        const FW_RECT rcBoth{std::max(rcPopupOk.left, rcOk.left), std::max(rcPopupOk.top, rcOk.top),
                             std::min(rcPopupOk.right, rcOk.right), std::min(rcPopupOk.bottom, rcOk.bottom)};
        if (rcBoth.Width() <= 0 || rcBoth.Height() <= 0) {
            ADD_FAILURE() << "the pop-up's OK does not lie over the screen's";
            TestRealKeys({FW_VK_RETURN});
            return;
        }
        TestRealClick(hPopupOk, 2, (rcBoth.left + rcBoth.right) / 2 - rcPopupOk.left,
                      (rcBoth.top + rcBoth.bottom) / 2 - rcPopupOk.top);
    });
    ASSERT_TRUE(TestRealKeys({FW_VK_RETURN}));
    EXPECT_TRUE(FwProbePumpUntil([&] { return ops.m_nChecks == 1 && FwProbeTopLevels().size() == 1; }, 5000));
    EXPECT_TRUE(bPopupFocused);
    EXPECT_TRUE(FocusComesTo(hOk));
    ASSERT_TRUE(TestRealKeys({FW_VK_RETURN}));
    EXPECT_TRUE(FwProbePumpUntil([&] { return ops.m_nChecks == 2 && FwProbeTopLevels().size() == 1; }, 5000));
    EXPECT_TRUE(FwProbePumpUntil([&] { return dlg.m_nClicks >= 2; }, 5000)) << dlg.m_nClicks;
    Settle();
    EXPECT_EQ(ops.m_nChecks, 2);
    EXPECT_EQ(FwProbeTopLevels().size(), 1u);
    EXPECT_TRUE(FocusComesTo(hOk));
}

// Whole runs by keyboard alone: Enter on every screen once it shows, as a
// user who reads each screen and presses Enter.
struct KEYBOARD_RUN_CASE {
    const char* pszName;
    const char* pszReply;  // null: no machine
    int nFailingAttempts;
    int nResult;
    int nLastStep;
    std::vector<std::string> listScreens;  // the progress pop-up left out
};
void PrintTo(const KEYBOARD_RUN_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

// The package in a folder, a fresh machine for every transfer attempt (the
// user restarts it in update mode), the first ones breaking off.
class CScenarioOps : public CWizardOps {
public:
    CScenarioOps(std::wstring strFolder, const KEYBOARD_RUN_CASE& c) : m_strFolder(std::move(strFolder)), m_case(c)
    {
        if (c.pszReply != nullptr)
            Plug(c.nFailingAttempts > 0);
    }
    int FindFirmware() override { return FindFirmwareFileIn(m_strFolder.c_str(), CAppState::Get()); }
    int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker) override
    {
        if (&info == &POPUP_SENDING && ++m_nAttempt > 1)
            Plug(m_nAttempt <= m_case.nFailingAttempts);
        return CWizardOps::RunPopup(info, pfnWorker);
    }

private:
    void Plug(bool bBreaksOff)
    {
        m_pMachine.reset();
        SSimScenario sim;
        sim.strReply = m_case.pszReply;
        if (bBreaksOff)
            sim.nVanishAfterBytes = 4096;
        m_pMachine = std::make_unique<CSimMachine>(sim);
        m_pMachine->Plug();
    }
    std::wstring m_strFolder;
    const KEYBOARD_RUN_CASE& m_case;
    int m_nAttempt = 0;
    std::unique_ptr<CSimMachine> m_pMachine;
};

class RealKeyboardRun : public WizardRun, public testing::WithParamInterface<KEYBOARD_RUN_CASE> {
protected:
    void SetUp() override
    {
        if (!RealInputHere())
            GTEST_SKIP() << "real input runs in ui.RealInput";
        CFwDialog::ResetFocusCues();
        WizardRun::SetUp();
        // Larger than what the transports hide, so a break shows.
        m_strPackage.assign(64 * 1024, 'q');
        m_dir.WriteFile("KORVI_Ver1.20.bin", m_strPackage);
    }
};

TEST_P(RealKeyboardRun, EndsByEnterAlone)
{
    const KEYBOARD_RUN_CASE& c = GetParam();
    CScenarioOps ops(m_dir.FolderText(), c);
    CMainDlg dlg(nullptr, &ops);
    theApp.m_pMainWnd = &dlg;
    std::vector<std::string> listSeen;
    std::string strLast;
    int nStable = 0;
    bool bPressed = false;
    const Clock::time_point tEnd = Clock::now() + 60s;
    CFwTicker ticker(30, [&] {
        if (dlg.IsEnded())
            return;
        if (Clock::now() > tEnd) {
            EndEveryDialog("stuck on " + strLast);
            return;
        }
        const std::vector<FW_HWND> listTop = FwProbeTopLevels();
        const std::string strName = listTop.empty() ? std::string() : ScreenOf(dlg, listTop.back());
        if (strName != strLast) {
            strLast = strName;
            nStable = 0;
            bPressed = false;
            return;
        }
        // Pressed once it has shown a moment (the progress pop-up never).
        if (strName.empty() || bPressed || ++nStable < 3)
            return;
        bPressed = true;
        if (strName == PopupScreenName(IMG_POP_SENDING))
            return;
        listSeen.push_back(strName);
        // No machine: the connection error comes back for ever; the close
        // box ends it after the third try.
        if (strName == StepScreenName(STEP_CONNECT) && std::count(listSeen.begin(), listSeen.end(), strName) > 3) {
            TestRequestClose(dlg.GetSafeHwnd());
            return;
        }
        TestRealKeys({FW_VK_RETURN});
    });
    EXPECT_EQ(dlg.DoModal(), c.nResult);
    theApp.m_pMainWnd = nullptr;
    EXPECT_EQ(dlg.m_nStep, c.nLastStep);
    EXPECT_EQ(listSeen, c.listScreens);
}

const std::string TITLE = "title", CONNECT = StepScreenName(STEP_CONNECT), CONFIRM = StepScreenName(STEP_CONFIRM),
                  SEND = StepScreenName(STEP_SEND), WAIT_LED = StepScreenName(STEP_WAIT_LED),
                  UPDATED = StepScreenName(STEP_UPDATED), SUPPORT = StepScreenName(STEP_CONTACT_SUPPORT),
                  POWER_OFF = PopupScreenName(IMG_POP_POWER_OFF), FAILED = PopupScreenName(IMG_POP_FAILED),
                  LATEST = PopupScreenName(IMG_POP_LATEST), CONN_ERROR = PopupScreenName(IMG_POP_CONN_ERROR);

INSTANTIATE_TEST_SUITE_P(
    Wizard, RealKeyboardRun,
    testing::Values(KEYBOARD_RUN_CASE{"success",
                                      "KORVI V1.10  ",
                                      0,
                                      FW_IDOK,
                                      STEP_UPDATED,
                                      {TITLE, CONNECT, CONFIRM, POWER_OFF, SEND, WAIT_LED, UPDATED}},
                    KEYBOARD_RUN_CASE{"first_fails",
                                      "KORVI V1.10  ",
                                      1,
                                      FW_IDOK,
                                      STEP_UPDATED,
                                      {TITLE, CONNECT, CONFIRM, POWER_OFF, SEND, FAILED, SEND, WAIT_LED, UPDATED}},
                    KEYBOARD_RUN_CASE{"both_fail",
                                      "KORVI V1.10  ",
                                      2,
                                      FW_IDOK,
                                      STEP_CONTACT_SUPPORT,
                                      {TITLE, CONNECT, CONFIRM, POWER_OFF, SEND, FAILED, SEND, SUPPORT}},
                    KEYBOARD_RUN_CASE{
                        "up_to_date", "KORVI V1.20  ", 0, FW_IDOK, STEP_CONNECT, {TITLE, CONNECT, LATEST}},
                    KEYBOARD_RUN_CASE{"no_machine",
                                      nullptr,
                                      0,
                                      FW_IDCANCEL,
                                      STEP_CONNECT,
                                      {TITLE, CONNECT, CONN_ERROR, CONNECT, CONN_ERROR, CONNECT, CONN_ERROR, CONNECT}}),
    [](const testing::TestParamInfo<KEYBOARD_RUN_CASE>& p) { return std::string(p.param.pszName); });

}  // namespace
