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

}  // namespace
