// Window lifetimes and placement on whichever window system the build has
// (Qt offscreen on Linux, Win32 under Wine): a window the window system
// destroys by itself (one owned by a window that goes) reaches its object's
// end, and no object keeps the handle of a window that is gone, since Win32
// hands the value out again. The title object's count is s_pSplash, which
// is set exactly while the object lives; AddressSanitizer reports what else
// a lost end leaves behind when the case ends. Windows centre over their
// owner or on the work area.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>

#include "app/QueltApp.h"
#include "base/AppState.h"
#include "resources/ResourceIds.h"
#include "tests/ui/GuiTestDriver.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/DialogTemplates.h"
#include "ui/MainDlg.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/FwProbe.h"

namespace {

const testing::Environment* const g_pEnvironment = testing::AddGlobalTestEnvironment(new CWindowSystem);

// Pumps until everything queued so far has been handled.
bool Settle()
{
    auto pDone = std::make_shared<bool>(false);
    FwProbeAfter(0, [pDone] { *pDone = true; });
    return FwProbePumpUntil([pDone] { return *pDone; }, 5000);
}

// What reached the object's end, counted where the object cannot count it
// itself (it may be gone).
struct SEnds {
    int nDestroy = 0;
    int nPostNcDestroy = 0;
    int nDeleted = 0;
};

class CCountedDlg : public CFwDialog {
public:
    CCountedDlg(SEnds& ends, bool bSelfDeleting)
        : CFwDialog(FindDialogTemplate(IDD_POPUP_NOBUTTON)), m_ends(ends), m_bSelfDeleting(bSelfDeleting)
    {
    }
    ~CCountedDlg() override { ++m_ends.nDeleted; }

protected:
    void OnDestroy() override { ++m_ends.nDestroy; }
    void PostNcDestroy() override
    {
        ++m_ends.nPostNcDestroy;
        if (m_bSelfDeleting)
            delete this;
    }

private:
    SEnds& m_ends;
    bool m_bSelfDeleting;
};

// The main window asked to close (its close box, another program) while
// the title shows: the wizard ends, and the title window with its object
// and picture goes with it, before the window system ends.
TEST(TitleWindowLifetime, GoesWithTheMainWindowClosedDuringTheTitle)
{
    CTunableScope longTitle{g_SplashTime, 10u * 60u * 1000u};
    CScriptedOps ops;
    int nResult = 0;
    bool bTitleShown = false;
    {
        CMainDlg dlg(nullptr, &ops);
        theApp.m_pMainWnd = &dlg;
        FwProbeAfter(0, [&] {
            bTitleShown = FwProbePumpUntil(
                [&] { return CSplashDlg::s_pSplash != nullptr && FwProbeTopLevels().size() == 2; }, 10000);
            TestRequestClose(dlg.GetSafeHwnd());
        });
        nResult = dlg.DoModal();
        theApp.m_pMainWnd = nullptr;
        EXPECT_TRUE(bTitleShown);
        EXPECT_EQ(nResult, FW_IDCANCEL);
        EXPECT_EQ(dlg.m_nStep, STEP_TITLE);
        // The title object is gone (it clears s_pSplash as it is deleted),
        // not merely its window.
        EXPECT_EQ(CSplashDlg::s_pSplash, nullptr);
        EXPECT_TRUE(FwProbeTopLevels().empty());
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CSplashDlg::s_pSplash, nullptr);
}

// A window owned by one that is destroyed goes with it: its object's end
// runs once, whether the object deletes itself there or lives on without
// a handle.
TEST(OwnedWindowLifetime, ReachesItsObjectsEndWithItsOwner)
{
    SEnds endsHeap;
    SEnds endsKept;
    CFwDialog owner(FindDialogTemplate(IDD_QUELT_DIALOG));
    ASSERT_TRUE(owner.Create(nullptr));
    auto* pHeap = new CCountedDlg(endsHeap, true);
    ASSERT_TRUE(pHeap->Create(&owner));
    CCountedDlg kept(endsKept, false);
    ASSERT_TRUE(kept.Create(&owner));
    ASSERT_NE(kept.GetSafeHwnd(), 0u);
    const FW_HWND hKept = kept.GetSafeHwnd();

    owner.DestroyWindow();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(endsHeap.nDestroy, 1);
    EXPECT_EQ(endsHeap.nPostNcDestroy, 1);
    EXPECT_EQ(endsHeap.nDeleted, 1);
    EXPECT_EQ(endsKept.nDestroy, 1);
    EXPECT_EQ(endsKept.nPostNcDestroy, 1);
    EXPECT_EQ(endsKept.nDeleted, 0);
    EXPECT_EQ(kept.GetSafeHwnd(), 0u);
    EXPECT_EQ(FwGetBackend()->FromHandle(hKept), nullptr);
    EXPECT_TRUE(FwProbeTopLevels().empty());
}

// A dialog destroyed through the framework takes its controls along; the
// objects bound to them hold no handle afterwards, so their own end
// touches no window that may carry the same handle by then.
TEST(ControlLifetime, ObjectsOfADestroyedDialogsControlsHoldNoHandle)
{
    CFwDialog dlg(FindDialogTemplate(IDD_QUELT_DIALOG));
    ASSERT_TRUE(dlg.Create(nullptr));
    CFwWnd arrButtons[3];
    const unsigned arrIds[3] = {IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON3};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(arrButtons[i].SubclassDlgItem(arrIds[i], dlg));
    dlg.DestroyWindow();
    for (const CFwWnd& button : arrButtons)
        EXPECT_EQ(button.GetSafeHwnd(), 0u);
    // Bound again to a new dialog's controls: each binding is fresh.
    CFwDialog dlg2(FindDialogTemplate(IDD_QUELT_DIALOG));
    ASSERT_TRUE(dlg2.Create(nullptr));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(arrButtons[i].SubclassDlgItem(arrIds[i], dlg2));
}

// Placement (CFwBackend::CenterWindow), one policy on every backend: a
// window centres over its owner while the owner shows, otherwise on the
// work area of the main window's screen (the primary one: there is no main
// window here).
struct SPoint {
    int x;
    int y;
};
std::ostream& operator<<(std::ostream& os, const SPoint& pt)
{
    return os << pt.x << "," << pt.y;
}
SPoint Centre(const FW_RECT& rc)
{
    return SPoint{rc.left + rc.Width() / 2, rc.top + rc.Height() / 2};
}
bool IsNear(SPoint a, SPoint b)
{
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
}

TEST(Placement, CentresOverAShownOwnerElseOnTheWorkArea)
{
    CFwBackend& backend = *FwGetBackend();
    const auto centreOf = [&backend](const CFwWnd& wnd) { return Centre(backend.GetWindowRect(wnd.GetSafeHwnd())); };
    const FW_RECT rcWork = TestWorkArea();
    ASSERT_GT(rcWork.Width(), 0);
    const SPoint ptWork = Centre(rcWork);

    CFwDialog owner(FindDialogTemplate(IDD_QUELT_DIALOG));
    ASSERT_TRUE(owner.Create(nullptr));
    owner.CenterWindow();
    EXPECT_TRUE(FwProbePumpUntil([&] { return IsNear(centreOf(owner), ptWork); }, 3000))
        << centreOf(owner) << " against the work area's " << ptWork;

    // The owner in the work area's corner: the pop-up follows it there.
    backend.MoveWindow(owner.GetSafeHwnd(), rcWork.left, rcWork.top);
    ASSERT_TRUE(FwProbePumpUntil([&] { return !IsNear(centreOf(owner), ptWork); }, 3000));
    CFwDialog popup(FindDialogTemplate(IDD_POPUP_NOBUTTON));
    ASSERT_TRUE(popup.Create(&owner));
    popup.CenterWindow();
    EXPECT_TRUE(FwProbePumpUntil([&] { return IsNear(centreOf(popup), centreOf(owner)); }, 3000))
        << centreOf(popup) << " against the owner's " << centreOf(owner);

    // A hidden owner does not count: the work area again.
    owner.ShowWindow(false);
    popup.CenterWindow();
    EXPECT_TRUE(FwProbePumpUntil([&] { return IsNear(centreOf(popup), ptWork); }, 3000))
        << centreOf(popup) << " against the work area's " << ptWork;
}

// The fit to a small work area: the same factor on every backend, the
// aspect kept, never larger than designed.
struct FIT_CASE {
    int cx, cy;
    FW_RECT rcArea;
    double dScale;
};

TEST(Placement, FitsTheWorkAreaKeepingTheAspect)
{
    const FIT_CASE CASES[] = {
        {693, 474, {0, 0, 1920, 1040}, 1.0},             // fits: as designed
        {693, 474, {0, 0, 693, 474}, 1.0},               // exactly
        {1386, 948, {0, 0, 1366, 728}, 728.0 / 948},     // 1366 x 768 less a panel: the height decides
        {1386, 948, {0, 0, 1024, 2000}, 1024.0 / 1386},  // a tall screen: the width decides
        {1386, 948, {100, 50, 783, 550}, 683.0 / 1386},  // an area off the origin
        {693, 474, {}, 1.0},                             // no screen: nothing to fit to
        {0, 474, {0, 0, 100, 100}, 1.0},                 // no window
    };
    for (const FIT_CASE& c : CASES) {
        const double dScale = FwFitScale(c.cx, c.cy, c.rcArea);
        EXPECT_NEAR(dScale, c.dScale, 1e-9) << c.cx << " x " << c.cy;
        const FW_RECT rc = FwScaleRect(FW_RECT{0, 0, c.cx, c.cy}, dScale);
        if (c.rcArea.Width() > 0 && c.cx > 0) {
            EXPECT_LE(rc.Width(), c.rcArea.Width());
            EXPECT_LE(rc.Height(), c.rcArea.Height());
            // The limiting side fills the area to the pixel.
            if (dScale < 1.0) {
                EXPECT_TRUE(rc.Width() == c.rcArea.Width() || rc.Height() == c.rcArea.Height())
                    << rc.Width() << " x " << rc.Height();
            }
            EXPECT_NEAR(static_cast<double>(rc.Width()) / rc.Height(), static_cast<double>(c.cx) / c.cy, 0.01);
        }
    }
    // Neighbouring edges stay together when scaled.
    const FW_RECT rcA = FwScaleRect(FW_RECT{10, 10, 171, 40}, 0.77);
    const FW_RECT rcB = FwScaleRect(FW_RECT{171, 10, 291, 40}, 0.77);
    EXPECT_EQ(rcA.right, rcB.left);
}

// The frameless main window is dragged by its picture, never by a shown
// button, disabled or not; where a button is hidden, its place is picture.
TEST(Placement, DraggedByThePictureNotByAButton)
{
    CFwBackend& backend = *FwGetBackend();
    CFwDialog dlg(FindDialogTemplate(IDD_QUELT_DIALOG));
    ASSERT_TRUE(dlg.Create(nullptr));
    ASSERT_TRUE(Settle());
    const FW_RECT rcWindow = backend.GetWindowRect(dlg.GetSafeHwnd());
    const auto centreIn = [&](unsigned nId) {
        const FW_RECT rc = backend.GetWindowRect(dlg.GetDlgItem(nId));
        return SPoint{rc.left - rcWindow.left + rc.Width() / 2, rc.top - rcWindow.top + rc.Height() / 2};
    };
    const FW_RECT rcClient = dlg.GetClientRect();
    EXPECT_TRUE(dlg.FwIsDragPoint(rcClient.Width() / 2, 5));
    EXPECT_TRUE(dlg.FwIsDragPoint(0, 0));
    EXPECT_TRUE(dlg.FwIsDragPoint(rcClient.Width() - 1, rcClient.Height() - 1));
    EXPECT_FALSE(dlg.FwIsDragPoint(rcClient.Width(), 5));  // outside
    EXPECT_FALSE(dlg.FwIsDragPoint(-1, 5));

    const SPoint ptButton = centreIn(IDC_BUTTON1);
    EXPECT_FALSE(dlg.FwIsDragPoint(ptButton.x, ptButton.y));
    backend.EnableWindow(dlg.GetDlgItem(IDC_BUTTON1), false);
    EXPECT_FALSE(dlg.FwIsDragPoint(ptButton.x, ptButton.y));
    backend.ShowWindow(dlg.GetDlgItem(IDC_BUTTON1), false);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(dlg.FwIsDragPoint(ptButton.x, ptButton.y));
    // A plain window is dragged nowhere.
    CFwWnd plain;
    EXPECT_FALSE(plain.FwIsDragPoint(0, 0));
}

}  // namespace
