#pragma once
// The press-and-settle driver: presses through the wizard's screens by
// itself, the way a user would (a key on the title, Enter on every screen
// and pop-up; the progress pop-up ends by itself), and reports each screen
// once it has settled. The demo's walkthrough saves their pictures with it;
// the window tests check the road a run took. Portable over the framework
// probe, so it drives every backend alike.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/fw/FwDefs.h"
#include "update/RestartWatch.h"

class CMainDlg;
class CFwTicker;

struct WALK_OPTIONS {
    unsigned nTickMs = 50;
    int nStableTicks = 3;        // a screen must look the same this long before it counts
    int nMaxVisits = 3;          // a screen seen this often: the run goes round, end it
    unsigned nMaxRunMs = 90000;  // longer: something hangs, end it
    // True: the success screen is not pressed while it waits for the
    // machine to restart, only once it shows what the machine reports.
    bool bAwaitRestart = false;
};

class CWalkthrough {
public:
    // fnSettled(name, visit): a screen has settled (visit counts from 1),
    // before it is pressed. Starts at once; the run itself is the dialog's
    // DoModal.
    using FN_SETTLED = std::function<void(const std::string& strName, int nVisit)>;
    CWalkthrough(CMainDlg& dlg, FN_SETTLED fnSettled = {}, WALK_OPTIONS options = {});
    ~CWalkthrough();
    CWalkthrough(const CWalkthrough&) = delete;
    CWalkthrough& operator=(const CWalkthrough&) = delete;

    // Every settled appearance of a screen, in order.
    const std::vector<std::string>& Screens() const noexcept { return m_listScreens; }
    bool Saw(const std::string& strName) const;
    int Count(const std::string& strName) const;
    // The run went round or took too long and was ended with Cancel.
    bool Looped() const noexcept { return m_bLooped; }
    bool Stuck() const noexcept { return m_bStuck; }

    // The name of the screen a top-level window shows ("title",
    // "step3-confirm", "popup-failed", "popup-sending-50",
    // "popup-sending-wait-1" while the settle wait counts down), empty for
    // none of the wizard's.
    std::string ScreenName(FW_HWND hTop) const;

private:
    void Tick();

    CMainDlg& m_dlg;
    FN_SETTLED m_fnSettled;
    WALK_OPTIONS m_options;
    std::string m_strShown;  // the screen of the last tick
    int m_nStableTicks = 0;
    bool m_bActed = false;  // pressed since the screen appeared or last settled
    int m_nTicksSinceAct = 0;
    int m_nTicks = 0;
    std::vector<std::string> m_listScreens;
    bool m_bLooped = false;
    bool m_bStuck = false;
    std::unique_ptr<CFwTicker> m_pTicker;
};

// Screen names, as the pictures are named. The success screen's name tells
// the restart state once the machine has reported ("step6-updated-confirmed",
// "step6-updated-not-taken").
std::string StepScreenName(int nStep);
std::string StepScreenName(int nStep, ERestartState eRestart);
std::string PopupScreenName(unsigned nFrameId);
// The progress pop-up, which the walkthrough names by the share it shows
// ("popup-sending-42") or the seconds it counts down and never presses.
bool IsProgressScreen(const std::string& strName);
