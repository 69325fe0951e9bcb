// What the Win32 backend itself does, on real windows under the window
// system: dialogs built from the templates (hidden, in dialog units of
// their font, the same bytes as the program's compiled resources), the
// order in which a key meets the filters and the dialog manager, the modal
// loop and its disabled owner, painting, timers, messages posted from other
// threads, the icon and the default button. The wizard's behaviour on top
// of it is tested once for every backend.

#include <gtest/gtest.h>

#include <windows.h>
#undef PostMessage
#undef SendMessage

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/QueltApp.h"
#include "resources/ImageIds.h"
#include "resources/ImageStore.h"
#include "resources/ResourceIds.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/DialogTemplates.h"
#include "ui/MainDlg.h"
#include "ui/PopupDlg.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/FwProbe.h"
#include "ui/fw/win32/Win32Backend.h"
#include "ui/fw/win32/Win32Templates.h"

namespace {

const testing::Environment* const g_pEnvironment = testing::AddGlobalTestEnvironment(new CWindowSystem);

constexpr unsigned WM_TEST_SENTINEL = FW_WM_APP + 0x100;
constexpr unsigned WM_TEST_POSTED = FW_WM_APP + 0x101;

HWND Hwnd(FW_HWND h)
{
    return Win32Hwnd(h);
}

// Who saw which key-down in its filter, in order.
std::vector<std::string> g_arrFiltered;

// A dialog of one of the wizard's templates that records what reaches it.
class CRecordingDlg : public CFwDialog {
public:
    CRecordingDlg(const char* pszName, unsigned nTemplateId, CFwWnd* pParent = nullptr)
        : CFwDialog(FindDialogTemplate(nTemplateId), pParent), m_pszName(pszName)
    {
    }
    bool PreTranslateMessage(const FW_MSG& msg) override
    {
        if (msg.message == FW_WM_KEYDOWN)
            g_arrFiltered.push_back(std::string(m_pszName) + ":" + std::to_string(msg.wParam));
        if (m_bSwallowEnterEscape && msg.message == FW_WM_KEYDOWN &&
            (msg.wParam == FW_VK_RETURN || msg.wParam == FW_VK_ESCAPE))
            return true;
        return CFwDialog::PreTranslateMessage(msg);
    }

    std::vector<unsigned> m_arrCommands;
    std::vector<unsigned> m_arrTimers;
    std::vector<FW_WPARAM> m_arrPosted;
    int m_nCloses = 0;
    bool m_bSentinel = false;
    bool m_bSwallowEnterEscape = false;

    // Posts a message behind everything queued so far and handles events
    // until it arrives: whatever was queued before has been handled.
    bool Settle()
    {
        m_bSentinel = false;
        if (!PostMessage(WM_TEST_SENTINEL))
            return false;
        return FwProbePumpUntil([this] { return m_bSentinel; }, 5000);
    }

protected:
    bool OnCommand(FW_WPARAM wParam, FW_LPARAM) override
    {
        m_arrCommands.push_back(FwCommandId(wParam));
        return true;  // recorded, the dialog stays
    }
    void OnTimer(unsigned nId) override { m_arrTimers.push_back(nId); }
    void OnClose() override { ++m_nCloses; }
    void OnCancel() override {}
    FW_LPARAM OnMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM) override
    {
        if (nMsg == WM_TEST_SENTINEL)
            m_bSentinel = true;
        else if (nMsg == WM_TEST_POSTED)
            m_arrPosted.push_back(wParam);
        return 0;
    }

private:
    const char* m_pszName;
};

// Templates ------------------------------------------------------------------

class DialogTemplate : public testing::TestWithParam<unsigned> {};

TEST_P(DialogTemplate, BecomesAHiddenDialogOfItsSizeInDialogUnits)
{
    const FW_DIALOG_TEMPLATE* pTpl = FindDialogTemplate(GetParam());
    ASSERT_NE(pTpl, nullptr);
    CFwWnd wnd;
    const FW_HWND hDlg = FwGetBackend()->CreateDialogWindow(wnd, *pTpl, 0);
    ASSERT_NE(hDlg, 0u);
    EXPECT_EQ(wnd.GetSafeHwnd(), hDlg);
    EXPECT_EQ(FwGetBackend()->FromHandle(hDlg), &wnd);
    // Hidden, whatever the template says.
    EXPECT_NE(pTpl->dwStyle & FW_WS_VISIBLE, 0u);
    EXPECT_FALSE(IsWindowVisible(Hwnd(hDlg)));

    // The dialog manager measured the template's font: Arial 8 gives 6 by
    // 14 units on Windows, 6 by 12 to 15 under Wine with its stand-ins; a
    // template without its font would get the system font's.
    const SIZE base = Win32DialogBaseUnits(hDlg);
    std::printf("template %u: base units %ld x %ld\n", GetParam(), base.cx, base.cy);
    EXPECT_EQ(base.cx, 6);
    EXPECT_GE(base.cy, 12);
    EXPECT_LE(base.cy, 15);

    // A borderless, captionless pop-up: the client is the whole window. It
    // has the window menu (for the task bar's and Alt+Space's Close), which
    // without a caption shows nothing.
    const auto dwStyle = static_cast<DWORD>(GetWindowLongPtrW(Hwnd(hDlg), GWL_STYLE));
    const auto dwExStyle = static_cast<DWORD>(GetWindowLongPtrW(Hwnd(hDlg), GWL_EXSTYLE));
    EXPECT_NE(dwStyle & WS_POPUP, 0u);
    EXPECT_EQ(dwStyle & (WS_CAPTION | WS_THICKFRAME), 0u);
    EXPECT_NE(dwStyle & WS_SYSMENU, 0u);
    EXPECT_EQ((dwExStyle & WS_EX_APPWINDOW) != 0, (pTpl->dwExStyle & FW_WS_EX_APPWINDOW) != 0);
    const FW_RECT rcClient = FwGetBackend()->GetClientRect(hDlg);
    const FW_RECT rcWindow = FwGetBackend()->GetWindowRect(hDlg);
    EXPECT_EQ(rcClient.Width(), MulDiv(pTpl->cx, base.cx, 4));
    EXPECT_EQ(rcClient.Height(), MulDiv(pTpl->cy, base.cy, 8));
    const FW_RECT rcMapped = FwProbeMapDialogRect(hDlg, FW_RECT{0, 0, pTpl->cx, pTpl->cy});
    EXPECT_EQ(rcMapped, (FW_RECT{0, 0, rcClient.Width(), rcClient.Height()}));
    EXPECT_EQ(rcWindow.Width(), rcClient.Width());
    EXPECT_EQ(rcWindow.Height(), rcClient.Height());
    std::printf("template %u: client %d x %d\n", GetParam(), rcClient.Width(), rcClient.Height());

    // Every control at its place, with its id, shown as its style says.
    for (const FW_CONTROL_TEMPLATE& ctl : pTpl->controls) {
        SCOPED_TRACE(ctl.nId);
        const FW_HWND hCtl = FwGetBackend()->GetDlgItem(hDlg, ctl.nId);
        ASSERT_NE(hCtl, 0u);
        EXPECT_EQ(FwGetBackend()->GetDlgCtrlID(hCtl), ctl.nId);
        EXPECT_EQ(FwGetBackend()->GetParent(hCtl), hDlg);
        RECT rc{};
        GetWindowRect(Hwnd(hCtl), &rc);
        MapWindowPoints(nullptr, Hwnd(hDlg), reinterpret_cast<POINT*>(&rc), 2);
        EXPECT_EQ(rc.left, MulDiv(ctl.x, base.cx, 4));
        EXPECT_EQ(rc.top, MulDiv(ctl.y, base.cy, 8));
        EXPECT_EQ(rc.right - rc.left, MulDiv(ctl.cx, base.cx, 4));
        EXPECT_EQ(rc.bottom - rc.top, MulDiv(ctl.cy, base.cy, 8));
        EXPECT_EQ((static_cast<DWORD>(GetWindowLongPtrW(Hwnd(hCtl), GWL_STYLE)) & WS_VISIBLE) != 0,
                  (ctl.dwStyle & FW_WS_VISIBLE) != 0);
    }
    EXPECT_EQ(FwGetBackend()->GetDlgCtrlID(hDlg), 0u);
}

// The portable template as bytes (what test programs without the resources
// get) is, byte for byte, what the resource compiler made of the dialog of
// the same id in the program's Dialogs.rc (both written from ui/Dialogs.txt),
// which the program uses: either way the dialog manager is given the same
// dialog.
TEST_P(DialogTemplate, IsBuiltAsTheProgramsCompiledResource)
{
    const FW_DIALOG_TEMPLATE* pTpl = FindDialogTemplate(GetParam());
    ASSERT_NE(pTpl, nullptr);
    const std::string strProgram = QUELT_EXE;
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> pProgram(
        LoadLibraryExW(std::wstring(strProgram.begin(), strProgram.end()).c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE),
        &FreeLibrary);
    ASSERT_NE(pProgram, nullptr) << strProgram;
    std::vector<WORD> arrCompiled = Win32LoadTemplate(pProgram.get(), GetParam());
    ASSERT_FALSE(arrCompiled.empty());
    const std::vector<WORD> arrBuilt = Win32BuildTemplate(*pTpl);
    const auto itDiffer = std::mismatch(arrBuilt.begin(), arrBuilt.end(), arrCompiled.begin(), arrCompiled.end());
    EXPECT_EQ(itDiffer.first, arrBuilt.end()) << "first difference at byte " << 2 * (itDiffer.first - arrBuilt.begin());
    EXPECT_EQ(arrBuilt.size(), arrCompiled.size());
}

INSTANTIATE_TEST_SUITE_P(Win32, DialogTemplate,
                         testing::Values(IDD_QUELT_DIALOG, IDD_SPLASH, IDD_POPUP, IDD_POPUP_NOBUTTON));

TEST(DialogResource, TheProgramsOwnResourceIsUsedBeforeThePortableTemplate)
{
    // Win32BackendTest.rc holds dialog 299: 200 x 100 units, its button at
    // (10, 60), 60 x 20. The portable template says otherwise.
    static constexpr FW_CONTROL_TEMPLATE CONTROLS[] = {
        {IDC_BUTTON1, 5, 5, 30, 10, FW_WS_CHILD | FW_WS_VISIBLE | FW_BS_DEFPUSHBUTTON, L"Portable"}};
    const FW_DIALOG_TEMPLATE tpl{299, 0,        0, 100, 50,    FW_WS_POPUP | FW_WS_VISIBLE | FW_DS_SETFONT,
                                 0,   L"Arial", 8, 400, false, CONTROLS};
    CFwWnd wnd;
    const FW_HWND hDlg = FwGetBackend()->CreateDialogWindow(wnd, tpl, 0);
    ASSERT_NE(hDlg, 0u);
    EXPECT_FALSE(IsWindowVisible(Hwnd(hDlg)));
    const SIZE base = Win32DialogBaseUnits(hDlg);
    const FW_RECT rcClient = FwGetBackend()->GetClientRect(hDlg);
    EXPECT_EQ(rcClient.Width(), MulDiv(200, base.cx, 4));
    EXPECT_EQ(rcClient.Height(), MulDiv(100, base.cy, 8));
    RECT rc{};
    GetWindowRect(Hwnd(FwGetBackend()->GetDlgItem(hDlg, IDC_BUTTON1)), &rc);
    MapWindowPoints(nullptr, Hwnd(hDlg), reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, MulDiv(10, base.cx, 4));
    EXPECT_EQ(rc.top, MulDiv(60, base.cy, 8));
    wchar_t szText[32] = {};
    GetWindowTextW(Hwnd(FwGetBackend()->GetDlgItem(hDlg, IDC_BUTTON1)), szText, 32);
    EXPECT_STREQ(szText, L"Resource");
}

// Keys -----------------------------------------------------------------------

struct KEY_CASE {
    const char* pszName;
    bool bSwallow;    // the dialog's filter takes Enter and Escape
    unsigned nFocus;  // control that has the focus, 0 none
    FW_WPARAM nKey;
    std::vector<unsigned> arrCommands;
};
void PrintTo(const KEY_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class KeyRouting : public testing::TestWithParam<KEY_CASE> {};

// The filters see a key before the dialog manager: what they swallow never
// becomes a command, and Enter presses the framework's default button, not
// the focused one (which the dialog manager would press).
TEST_P(KeyRouting, FiltersComeBeforeTheDialogManager)
{
    const KEY_CASE& c = GetParam();
    CRecordingDlg dlg("main", IDD_QUELT_DIALOG);
    dlg.m_bSwallowEnterEscape = c.bSwallow;
    ASSERT_TRUE(dlg.Create(nullptr));
    ASSERT_TRUE(FwProbePumpUntil([&] { return dlg.IsWindowVisible(); }, 2000));
    // The tests share one X display, and another test's window taking the X
    // focus deactivates this one: Enter then goes to the default button. A
    // case whose focus was taken while its key was on the way is run again;
    // one whose focus the dialog itself moved fails every time.
    const HWND hDlg = Hwnd(dlg.GetSafeHwnd());
    const HWND hFocus = c.nFocus != 0 ? Hwnd(dlg.GetDlgItem(c.nFocus)) : nullptr;
    for (int nTry = 1;; ++nTry) {
        if (hFocus != nullptr) {
            ASSERT_TRUE(FwProbePumpUntil(
                [&] {
                    if (GetForegroundWindow() == hDlg)
                        return true;
                    SetForegroundWindow(hDlg);  // back from another test's window
                    return false;
                },
                5000));
            SetFocus(hFocus);
            ASSERT_TRUE(FwProbePumpUntil([&] { return GetFocus() == hFocus; }, 2000));
        }
        dlg.m_arrCommands.clear();
        g_arrFiltered.clear();
        ASSERT_TRUE(FwProbeKey(dlg.GetSafeHwnd(), c.nKey));
        ASSERT_TRUE(dlg.Settle());
        if (hFocus == nullptr || GetFocus() == hFocus || nTry == 5)
            break;
        std::printf("try %d: the focus left the button before its key was handled\n", nTry);
    }
    EXPECT_EQ(dlg.m_arrCommands, c.arrCommands);
    EXPECT_EQ(g_arrFiltered, std::vector<std::string>{"main:" + std::to_string(c.nKey)});
}

INSTANTIATE_TEST_SUITE_P(
    Win32, KeyRouting,
    testing::Values(KEY_CASE{"EnterPressesTheDefault", false, 0, FW_VK_RETURN, {IDC_BUTTON1}},
                    KEY_CASE{"EnterOnAFocusedButtonPressesIt", false, IDC_BUTTON3, FW_VK_RETURN, {IDC_BUTTON3}},
                    KEY_CASE{"EscapeIsCancel", false, 0, FW_VK_ESCAPE, {static_cast<unsigned>(FW_IDCANCEL)}},
                    KEY_CASE{"SwallowedEnterIsNothing", true, IDC_BUTTON3, FW_VK_RETURN, {}},
                    KEY_CASE{"SwallowedEscapeIsNothing", true, 0, FW_VK_ESCAPE, {}},
                    KEY_CASE{"SpacePressesTheFocusedButton", true, IDC_BUTTON3, FW_VK_SPACE, {IDC_BUTTON3}}),
    [](const testing::TestParamInfo<KEY_CASE>& p) { return std::string(p.param.pszName); });

TEST(KeyRouting, AKeyForAnOwnedWindowMeetsItsFilterThenItsOwners)
{
    CRecordingDlg owner("owner", IDD_QUELT_DIALOG);
    ASSERT_TRUE(owner.Create(nullptr));
    CRecordingDlg popup("popup", IDD_POPUP);
    ASSERT_TRUE(popup.Create(&owner));
    ASSERT_TRUE(FwProbePumpUntil([&] { return popup.IsWindowVisible(); }, 2000));
    g_arrFiltered.clear();
    ASSERT_TRUE(FwProbeKey(popup.GetDlgItem(IDC_BUTTON1), 'A'));
    ASSERT_TRUE(popup.Settle());
    EXPECT_EQ(g_arrFiltered, (std::vector<std::string>{"popup:65", "owner:65"}));
}

// The modal loop --------------------------------------------------------------

TEST(ModalLoop, OwnerIsDisabledAndTakesNoInputUntilThePopupEnds)
{
    CRecordingDlg owner("owner", IDD_QUELT_DIALOG);
    theApp.m_pMainWnd = &owner;
    ASSERT_TRUE(owner.Create(nullptr));
    CPopupDlg popup(POPUP_CONN_ERROR);
    bool bOwnerDisabled = false;
    bool bSettled = false;
    FwProbeAfter(20, [&] {
        if (!FwProbePumpUntil([] { return FwProbeTopLevels().size() == 2; }, 3000))
            return;
        bOwnerDisabled = !IsWindowEnabled(Hwnd(owner.GetSafeHwnd()));
        // Queued for the disabled owner: a key, a click and a close
        // request. None may reach it.
        FwProbeKey(owner.GetSafeHwnd(), FW_VK_RETURN);
        FwProbeClick(owner.GetDlgItem(IDC_BUTTON1));
        PostMessageW(Hwnd(owner.GetSafeHwnd()), WM_CLOSE, 0, 0);
        bSettled = owner.Settle();
        FwProbeKey(FwProbeTopLevels().back(), FW_VK_RETURN);
    });
    EXPECT_EQ(popup.DoModal(), FW_IDOK);
    theApp.m_pMainWnd = nullptr;
    EXPECT_TRUE(bSettled);
    EXPECT_TRUE(bOwnerDisabled);
    EXPECT_TRUE(owner.m_arrCommands.empty());
    EXPECT_EQ(owner.m_nCloses, 0);
    EXPECT_TRUE(IsWindowEnabled(Hwnd(owner.GetSafeHwnd())));
    // Enabled again, it takes the close request.
    PostMessageW(Hwnd(owner.GetSafeHwnd()), WM_CLOSE, 0, 0);
    ASSERT_TRUE(owner.Settle());
    EXPECT_EQ(owner.m_nCloses, 1);
}

TEST(ModalLoop, CentresThePopupOverItsOwner)
{
    CRecordingDlg owner("owner", IDD_QUELT_DIALOG);
    ASSERT_TRUE(owner.Create(nullptr));
    owner.CenterWindow();
    CRecordingDlg popup("popup", IDD_POPUP, &owner);
    FW_RECT rcPopup{};
    FwProbeAfter(20, [&] {
        rcPopup = FwGetBackend()->GetWindowRect(popup.GetSafeHwnd());
        popup.EndDialog(FW_IDOK);
    });
    EXPECT_EQ(popup.DoModal(), FW_IDOK);
    const FW_RECT rcOwner = FwGetBackend()->GetWindowRect(owner.GetSafeHwnd());
    EXPECT_NEAR(rcPopup.left + rcPopup.Width() / 2, rcOwner.left + rcOwner.Width() / 2, 1);
    EXPECT_NEAR(rcPopup.top + rcPopup.Height() / 2, rcOwner.top + rcOwner.Height() / 2, 1);
    // The owner itself, unowned, sits in the middle of the work area.
    RECT rcWork{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcWork, 0);
    EXPECT_NEAR(rcOwner.left + rcOwner.Width() / 2, (rcWork.left + rcWork.right) / 2, 1);
    EXPECT_NEAR(rcOwner.top + rcOwner.Height() / 2, (rcWork.top + rcWork.bottom) / 2, 1);
}

// Timers and posted messages ----------------------------------------------------

TEST(Messages, TimersTickUntilKilled)
{
    CRecordingDlg dlg("timer", IDD_POPUP_NOBUTTON);
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_EQ(dlg.SetTimer(7, 20), 7u);
    ASSERT_TRUE(FwProbePumpUntil([&] { return dlg.m_arrTimers.size() >= 3; }, 3000));
    EXPECT_EQ(dlg.m_arrTimers, std::vector<unsigned>(dlg.m_arrTimers.size(), 7u));
    EXPECT_TRUE(dlg.KillTimer(7));
    EXPECT_FALSE(dlg.KillTimer(7));
    ASSERT_TRUE(dlg.Settle());
    const std::size_t nTicks = dlg.m_arrTimers.size();
    FwProbePump(150);  // several periods: nothing follows
    EXPECT_EQ(dlg.m_arrTimers.size(), nTicks);
}

TEST(Messages, PostedFromAnotherThreadArriveInOrder)
{
    CRecordingDlg dlg("posted", IDD_POPUP_NOBUTTON);
    ASSERT_TRUE(dlg.Create(nullptr));
    constexpr FW_WPARAM COUNT = 200;
    std::atomic<int> nRefused{0};
    std::thread worker([&] {
        for (FW_WPARAM i = 0; i < COUNT; ++i)
            if (!FwGetBackend()->PostMessage(dlg.GetSafeHwnd(), WM_TEST_POSTED, i, 0))
                ++nRefused;
    });
    const bool bAll = FwProbePumpUntil([&] { return dlg.m_arrPosted.size() == COUNT; }, 5000);
    worker.join();
    EXPECT_TRUE(bAll);
    EXPECT_EQ(nRefused, 0);
    for (FW_WPARAM i = 0; i < dlg.m_arrPosted.size(); ++i)
        ASSERT_EQ(dlg.m_arrPosted[i], i);
    // Nothing reaches a window that is gone.
    const FW_HWND hGone = dlg.GetSafeHwnd();
    dlg.DestroyWindow();
    EXPECT_FALSE(FwGetBackend()->PostMessage(hGone, WM_TEST_POSTED, 0, 0));
}

// Icon and default button --------------------------------------------------------

TEST(Look, IconIsTheProgramsOwnInBothSizes)
{
    CRecordingDlg dlg("icon", IDD_QUELT_DIALOG);
    ASSERT_TRUE(dlg.Create(nullptr));
    FwGetBackend()->SetAppIcon(dlg.GetSafeHwnd());
    struct SIZE_CASE {
        WPARAM wType;
        int nMetricX;
    };
    for (const SIZE_CASE& c : {SIZE_CASE{ICON_BIG, SM_CXICON}, SIZE_CASE{ICON_SMALL, SM_CXSMICON}}) {
        SCOPED_TRACE(c.wType);
        const auto hIcon = reinterpret_cast<HICON>(SendMessageW(Hwnd(dlg.GetSafeHwnd()), WM_GETICON, c.wType, 0));
        ASSERT_NE(hIcon, nullptr);
        const int cx = GetSystemMetrics(c.nMetricX);
        // Resource 128 of this program, not the system's default icon.
        EXPECT_EQ(hIcon, LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128), IMAGE_ICON, cx, cx, LR_SHARED));
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(hIcon, &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, cx);
        if (info.hbmColor != nullptr)
            DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
}

TEST(Look, DefaultButtonFollowsSetDefId)
{
    CRecordingDlg dlg("default", IDD_QUELT_DIALOG);
    ASSERT_TRUE(dlg.Create(nullptr));
    for (unsigned nId :
         {static_cast<unsigned>(IDC_BUTTON2), static_cast<unsigned>(IDC_BUTTON1), static_cast<unsigned>(IDC_BUTTON3)}) {
        SCOPED_TRACE(nId);
        dlg.SetDefID(nId);
        const LRESULT lDef = SendMessageW(Hwnd(dlg.GetSafeHwnd()), DM_GETDEFID, 0, 0);
        EXPECT_EQ(HIWORD(lDef), DC_HASDEFID);
        EXPECT_EQ(LOWORD(lDef), nId);
        for (unsigned nOther : {static_cast<unsigned>(IDC_BUTTON1), static_cast<unsigned>(IDC_BUTTON2),
                                static_cast<unsigned>(IDC_BUTTON3)})
            EXPECT_EQ(FwProbeHasDefaultLook(dlg.GetDlgItem(nOther)), nOther == nId) << nOther;
    }
}

// Painting ---------------------------------------------------------------------

struct RGB8 {
    int r, g, b;
};
RGB8 Rgb(std::uint32_t argb)
{
    return RGB8{int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}
int Distance(std::uint32_t a, std::uint32_t b)
{
    const RGB8 x = Rgb(a);
    const RGB8 y = Rgb(b);
    return std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
}

// The share of a grid of points in rc of the picture that show the
// bitmap, scaled into rcTarget, at their place (sharp edges of the
// artwork may differ by the scaling filter; flat areas must not).
double ShareShowing(const CBitmap& picture, const FW_RECT& rc, const CBitmap& bitmap, const FW_RECT& rcTarget)
{
    int nPoints = 0;
    int nShowing = 0;
    for (int y = rc.top + 3; y < rc.bottom - 3; y += 9) {
        for (int x = rc.left + 3; x < rc.right - 3; x += 9) {
            const int xs = (x - rcTarget.left) * bitmap.GetWidth() / rcTarget.Width();
            const int ys = (y - rcTarget.top) * bitmap.GetHeight() / rcTarget.Height();
            ++nPoints;
            if (Distance(FwProbePixel(picture, x, y), FwProbePixel(bitmap, xs, ys)) <= 48)
                ++nShowing;
        }
    }
    return nPoints > 0 ? double(nShowing) / nPoints : 0.0;
}

TEST(Painting, TheScreenShowsTheStepsPicturesAndButtonFaces)
{
    CScriptedOps ops;
    CMainDlg dlg(nullptr, &ops);
    theApp.m_pMainWnd = &dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
    dlg.CenterWindow();  // as the modal run does: under the title window
    const FW_RECT rcMain = dlg.GetClientRect();
    {
        // The title window lies over the main window, which the picture
        // of the main window shows.
        std::unique_ptr<CBitmap> pTitle = LoadPngBitmap(IMG_TITLE);
        ASSERT_TRUE(pTitle && !pTitle->IsEmpty());
        std::unique_ptr<CBitmap> pShot = FwProbeGrab(dlg.GetSafeHwnd());
        ASSERT_TRUE(pShot);
        EXPECT_EQ(pShot->GetWidth(), rcMain.Width());
        EXPECT_GT(ShareShowing(*pShot, rcMain, *pTitle, rcMain), 0.9);
    }
    ASSERT_TRUE(FwProbeKey(CSplashDlg::s_pSplash->GetSafeHwnd(), FW_VK_SPACE));
    ASSERT_TRUE(FwProbePumpUntil([&] { return dlg.m_nStep == STEP_CONNECT && dlg.GetBackground() != nullptr; }, 3000));
    dlg.m_nStep = STEP_CONFIRM;
    dlg.ShowStep(STEP_CONFIRM - 1);

    std::unique_ptr<CBitmap> pShot = FwProbeGrab(dlg.GetSafeHwnd());
    ASSERT_TRUE(pShot);
    if (const char* pszDir = std::getenv("QUELT_TEST_PICTURES"))
        FwProbeSavePng(*pShot, std::filesystem::path(pszDir) / "win32-confirm.png");
    const STEP_INFO& row = g_StepTable[STEP_CONFIRM - 1];
    std::unique_ptr<CBitmap> pBack = LoadPngBitmap(row.nBackImage);
    std::unique_ptr<CBitmap> pFace = LoadPngBitmap(row.nButtonImage);
    ASSERT_TRUE(pBack && pFace);

    // The background where no button lies.
    const FW_RECT rcTop{0, 0, rcMain.Width(), rcMain.Height() / 3};
    EXPECT_GT(ShareShowing(*pShot, rcTop, *pBack, rcMain), 0.9);

    // The right button (1002) shows the first face, its corners the
    // picture beneath it, not the dialog's grey.
    RECT rcBtn{};
    GetWindowRect(Hwnd(dlg.GetDlgItem(IDC_BUTTON2)), &rcBtn);
    MapWindowPoints(nullptr, Hwnd(dlg.GetSafeHwnd()), reinterpret_cast<POINT*>(&rcBtn), 2);
    const FW_RECT rcFace{rcBtn.left, rcBtn.top, rcBtn.right, rcBtn.bottom};
    const FW_RECT rcInner{rcFace.left + rcFace.Width() / 8, rcFace.top + rcFace.Height() / 4,
                          rcFace.right - rcFace.Width() / 8, rcFace.bottom - rcFace.Height() / 4};
    EXPECT_GT(ShareShowing(*pShot, rcInner, *pFace, rcFace), 0.8);
    const std::uint32_t argbCorner = FwProbePixel(*pShot, rcFace.left, rcFace.top);
    const int xs = rcFace.left * pBack->GetWidth() / rcMain.Width();
    const int ys = rcFace.top * pBack->GetHeight() / rcMain.Height();
    EXPECT_LE(Distance(argbCorner, FwProbePixel(*pBack, xs, ys)), 48) << std::hex << argbCorner;

    // Erasing draws nothing: the paint covers the whole window at once.
    HDC hdcMem = CreateCompatibleDC(nullptr);
    HBITMAP hbm = CreateBitmap(8, 8, 1, 32, nullptr);
    HGDIOBJ hOld = SelectObject(hdcMem, hbm);
    RECT rcSmall{0, 0, 8, 8};
    HBRUSH hbrMagenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(hdcMem, &rcSmall, hbrMagenta);
    EXPECT_NE(SendMessageW(Hwnd(dlg.GetSafeHwnd()), WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdcMem), 0), 0);
    EXPECT_EQ(GetPixel(hdcMem, 4, 4), RGB(255, 0, 255));
    DeleteObject(hbrMagenta);
    SelectObject(hdcMem, hOld);
    DeleteObject(hbm);
    DeleteDC(hdcMem);

    theApp.m_pMainWnd = nullptr;
}

// On a screen of another scale the system sends WM_DPICHANGED with the
// rectangle it suggests (here: twice the size, 200 %): each window takes it,
// the buttons keep their places in proportion and the pictures are drawn
// at the new size, sharp rather than stretched by the system.
TEST(Scale, ANewScaleGivesTheSuggestedSizeAndPicturesDrawnAtIt)
{
    CScriptedOps ops;
    CMainDlg dlg(nullptr, &ops);
    theApp.m_pMainWnd = &dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
    const auto sendNewScale = [](HWND h) {
        RECT rc{};
        GetWindowRect(h, &rc);
        const RECT rcSuggested{10, 20, 10 + 2 * (rc.right - rc.left), 20 + 2 * (rc.bottom - rc.top)};
        SendMessageW(h, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&rcSuggested));
        return rcSuggested;
    };
    const auto isAt = [](HWND h, const RECT& rcWant) {
        RECT rc{};
        GetWindowRect(h, &rc);
        return EqualRect(&rc, &rcWant) != FALSE;
    };
    // The title.
    const HWND hTitle = Hwnd(CSplashDlg::s_pSplash->GetSafeHwnd());
    const RECT rcTitleWant = sendNewScale(hTitle);
    EXPECT_TRUE(isAt(hTitle, rcTitleWant));
    ASSERT_TRUE(FwProbeKey(CSplashDlg::s_pSplash->GetSafeHwnd(), FW_VK_SPACE));
    ASSERT_TRUE(FwProbePumpUntil([&] { return dlg.m_nStep == STEP_CONNECT && dlg.GetBackground() != nullptr; }, 3000));
    dlg.m_nStep = STEP_CONFIRM;
    dlg.ShowStep(STEP_CONFIRM - 1);

    // The main window and its buttons.
    const HWND hMain = Hwnd(dlg.GetSafeHwnd());
    const FW_RECT rcOld = dlg.GetClientRect();
    RECT rcBtnOld{};
    GetWindowRect(Hwnd(dlg.GetDlgItem(IDC_BUTTON2)), &rcBtnOld);
    MapWindowPoints(nullptr, hMain, reinterpret_cast<POINT*>(&rcBtnOld), 2);
    const RECT rcWant = sendNewScale(hMain);
    EXPECT_TRUE(isAt(hMain, rcWant));
    const FW_RECT rcMain = dlg.GetClientRect();
    EXPECT_EQ(rcMain.Width(), 2 * rcOld.Width());
    EXPECT_EQ(rcMain.Height(), 2 * rcOld.Height());
    RECT rcBtn{};
    GetWindowRect(Hwnd(dlg.GetDlgItem(IDC_BUTTON2)), &rcBtn);
    MapWindowPoints(nullptr, hMain, reinterpret_cast<POINT*>(&rcBtn), 2);
    EXPECT_EQ(rcBtn.left, 2 * rcBtnOld.left);
    EXPECT_EQ(rcBtn.top, 2 * rcBtnOld.top);
    EXPECT_EQ(rcBtn.right, 2 * rcBtnOld.right);
    EXPECT_EQ(rcBtn.bottom, 2 * rcBtnOld.bottom);

    std::unique_ptr<CBitmap> pShot = FwProbeGrab(dlg.GetSafeHwnd());
    ASSERT_TRUE(pShot);
    EXPECT_EQ(pShot->GetWidth(), rcMain.Width());
    const STEP_INFO& row = g_StepTable[STEP_CONFIRM - 1];
    std::unique_ptr<CBitmap> pBack = LoadPngBitmap(row.nBackImage);
    std::unique_ptr<CBitmap> pFace = LoadPngBitmap(row.nButtonImage);
    ASSERT_TRUE(pBack && pFace);
    // The whole new area shows the picture, the lower right too.
    EXPECT_GT(ShareShowing(*pShot, FW_RECT{0, 0, rcMain.Width(), rcMain.Height() / 3}, *pBack, rcMain), 0.9);
    EXPECT_GT(ShareShowing(*pShot,
                           FW_RECT{rcMain.Width() * 3 / 4, rcMain.Height() * 15 / 16, rcMain.Width(), rcMain.Height()},
                           *pBack, rcMain),
              0.9);
    const FW_RECT rcFace{rcBtn.left, rcBtn.top, rcBtn.right, rcBtn.bottom};
    const FW_RECT rcInner{rcFace.left + rcFace.Width() / 8, rcFace.top + rcFace.Height() / 4,
                          rcFace.right - rcFace.Width() / 8, rcFace.bottom - rcFace.Height() / 4};
    EXPECT_GT(ShareShowing(*pShot, rcInner, *pFace, rcFace), 0.8);

    // A pop-up over it.
    bool bPopupScaled = false;
    CPopupDlg popup(POPUP_CONN_ERROR);
    FwProbeAfter(0, [&] {
        if (!FwProbePumpUntil([] { return FwProbeTopLevels().size() >= 2; }, 3000))
            return;
        const HWND hPopup = Hwnd(FwProbeTopLevels().back());
        const RECT rcPopupWant = sendNewScale(hPopup);
        bPopupScaled = isAt(hPopup, rcPopupWant);
        popup.EndDialog(FW_IDOK);
    });
    popup.DoModal();
    EXPECT_TRUE(bPopupScaled);
    theApp.m_pMainWnd = nullptr;
}

// The window is moved by its picture: the system is told that its own
// client area is a caption, the buttons stay buttons; a real drag there
// (SendInput) moves the window by the drag. Real input: run by
// ui.OwnDesktop, where no other test's window lies under the pointer.
TEST(Move, TheWindowIsDraggedByItsPictureButNotByAButton)
{
    if (std::getenv("QUELT_OWN_DESKTOP") == nullptr)
        GTEST_SKIP() << "real input runs in ui.OwnDesktop";
    CScriptedOps ops;
    CMainDlg dlg(nullptr, &ops);
    theApp.m_pMainWnd = &dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    ASSERT_TRUE(FwProbeKey(CSplashDlg::s_pSplash->GetSafeHwnd(), FW_VK_SPACE));
    ASSERT_TRUE(FwProbePumpUntil([&] { return dlg.m_nStep == STEP_CONNECT && dlg.GetBackground() != nullptr; }, 3000));
    dlg.CenterWindow();
    const HWND hMain = Hwnd(dlg.GetSafeHwnd());
    const auto hitAt = [hMain](HWND hIn, int x, int y) {
        POINT pt{x, y};
        ClientToScreen(hIn, &pt);
        return SendMessageW(WindowFromPoint(pt) == hIn ? hIn : hMain, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    };
    EXPECT_EQ(hitAt(hMain, 20, 20), HTCAPTION);
    // OK in the centre answers for itself; where the hidden right button
    // would be is picture.
    const HWND hOk = Hwnd(dlg.GetDlgItem(IDC_BUTTON1));
    EXPECT_EQ(hitAt(hOk, 5, 5), HTCLIENT);
    RECT rcRight{};
    GetWindowRect(Hwnd(dlg.GetDlgItem(IDC_BUTTON2)), &rcRight);
    MapWindowPoints(nullptr, hMain, reinterpret_cast<POINT*>(&rcRight), 2);
    EXPECT_EQ(hitAt(hMain, rcRight.right - 3, rcRight.bottom - 3), HTCAPTION);

    // A real drag by the picture.
    RECT rcBefore{};
    GetWindowRect(hMain, &rcBefore);
    POINT pt{40, 40};
    ClientToScreen(hMain, &pt);
    const int cxScreen = GetSystemMetrics(SM_CXSCREEN);
    const int cyScreen = GetSystemMetrics(SM_CYSCREEN);
    // Queued at once: the system's move loop runs inside the press's
    // handling, on this thread, and reads the rest from the queue.
    std::vector<INPUT> arrInputs;
    const auto add = [&](int x, int y, DWORD dwFlags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = static_cast<LONG>((x * 65535 + cxScreen / 2) / (cxScreen - 1));
        input.mi.dy = static_cast<LONG>((y * 65535 + cyScreen / 2) / (cyScreen - 1));
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | dwFlags;
        arrInputs.push_back(input);
    };
    add(pt.x, pt.y, 0);
    SendInput(static_cast<UINT>(arrInputs.size()), arrInputs.data(), sizeof(INPUT));
    FwProbePump(200);
    arrInputs.clear();
    add(pt.x, pt.y, MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= 5; ++i)
        add(pt.x + 20 * i, pt.y + 10 * i, 0);
    add(pt.x + 100, pt.y + 50, MOUSEEVENTF_LEFTUP);
    ASSERT_EQ(SendInput(static_cast<UINT>(arrInputs.size()), arrInputs.data(), sizeof(INPUT)), arrInputs.size());
    EXPECT_TRUE(FwProbePumpUntil(
        [&] {
            RECT rc{};
            GetWindowRect(hMain, &rc);
            return rc.left == rcBefore.left + 100 && rc.top == rcBefore.top + 50;
        },
        3000));
    EXPECT_EQ(dlg.m_nStep, STEP_CONNECT);
    EXPECT_EQ(ops.m_nChecks, 0);
    theApp.m_pMainWnd = nullptr;
}

// A screen too small for the window (its work area): the window is made to
// fit it, its pictures' aspect and its buttons' places kept. Run by
// ui.OwnDesktop in a Wine desktop of 640 x 360; elsewhere the screen is
// large enough and the case skips itself.
TEST(Fit, AWindowLargerThanTheWorkAreaShrinksToFitIt)
{
    if (std::getenv("QUELT_OWN_DESKTOP") == nullptr)
        GTEST_SKIP() << "a small screen is in ui.OwnDesktop";
    CScriptedOps ops;
    CMainDlg dlg(nullptr, &ops);
    theApp.m_pMainWnd = &dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    const FW_RECT rcArea = FwGetBackend()->GetWorkArea(dlg.GetSafeHwnd());
    const FW_DIALOG_TEMPLATE* pTpl = FindDialogTemplate(IDD_QUELT_DIALOG);
    const FW_RECT rcFull = FwProbeMapDialogRect(dlg.GetSafeHwnd(), FW_RECT{0, 0, pTpl->cx, pTpl->cy});
    std::printf("work area %d x %d, the window's own size %d x %d\n", rcArea.Width(), rcArea.Height(), rcFull.Width(),
                rcFull.Height());
    ASSERT_GT(rcFull.Height(), rcArea.Height()) << "the screen is not small";
    const FW_RECT rc = FwGetBackend()->GetWindowRect(dlg.GetSafeHwnd());
    EXPECT_LE(rc.Width(), rcArea.Width());
    EXPECT_LE(rc.Height(), rcArea.Height());
    EXPECT_GE(std::max(rc.Width() - rcArea.Width(), rc.Height() - rcArea.Height()), -1) << "fills the area";
    EXPECT_NEAR(static_cast<double>(rc.Width()) / rc.Height(), static_cast<double>(rcFull.Width()) / rcFull.Height(),
                0.01);
    // OK keeps its place in proportion.
    const double dScale = static_cast<double>(rc.Height()) / rcFull.Height();
    const FW_RECT rcOkFull = FwProbeMapDialogRect(dlg.GetSafeHwnd(), FW_RECT{171, 205, 291, 237});
    RECT rcOk{};
    GetWindowRect(Hwnd(dlg.GetDlgItem(IDC_BUTTON1)), &rcOk);
    MapWindowPoints(nullptr, Hwnd(dlg.GetSafeHwnd()), reinterpret_cast<POINT*>(&rcOk), 2);
    EXPECT_NEAR(rcOk.left, rcOkFull.left * dScale, 2);
    EXPECT_NEAR(rcOk.bottom, rcOkFull.bottom * dScale, 2);
    // The title too.
    ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
    const FW_RECT rcTitle = FwGetBackend()->GetWindowRect(CSplashDlg::s_pSplash->GetSafeHwnd());
    EXPECT_LE(rcTitle.Height(), rcArea.Height());
    EXPECT_LE(rcTitle.Width(), rcArea.Width());
    CSplashDlg::s_pSplash->DestroyWindow();
    theApp.m_pMainWnd = nullptr;
}

}  // namespace
