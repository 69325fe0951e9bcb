#include "demo/Walkthrough.h"

#include <algorithm>

#include "resources/ImageIds.h"
#include "ui/MainDlg.h"
#include "ui/PopupDlg.h"
#include "ui/ProgressPainter.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/FwProbe.h"

std::string StepScreenName(int nStep)
{
    std::string str = "step" + std::to_string(nStep);
    if (nStep >= 1 && nStep <= STEP_COUNT)
        str += std::string("-") + ARR_STEP_NAMES[nStep - 1];
    return str;
}

std::string StepScreenName(int nStep, ERestartState eRestart)
{
    std::string str = StepScreenName(nStep);
    if (nStep == STEP_UPDATED && eRestart == ERestartState::Confirmed)
        str += "-confirmed";
    else if (nStep == STEP_UPDATED && eRestart == ERestartState::NotTaken)
        str += "-not-taken";
    return str;
}

std::string PopupScreenName(unsigned nFrameId)
{
    for (const POPUP_SCREEN& screen : ARR_POPUP_SCREENS)
        if (screen.pInfo->arrFrames[0] == nFrameId)
            return std::string("popup-") + screen.pszName;
    return "popup-" + std::to_string(nFrameId);
}

bool IsProgressScreen(const std::string& strName)
{
    return strName.rfind(PopupScreenName(IMG_POP_SENDING), 0) == 0;
}

CWalkthrough::CWalkthrough(CMainDlg& dlg, FN_SETTLED fnSettled, WALK_OPTIONS options)
    : m_dlg(dlg), m_fnSettled(std::move(fnSettled)), m_options(options)
{
    m_pTicker = std::make_unique<CFwTicker>(m_options.nTickMs, [this] { Tick(); });
}

CWalkthrough::~CWalkthrough() = default;

bool CWalkthrough::Saw(const std::string& strName) const
{
    return Count(strName) > 0;
}

int CWalkthrough::Count(const std::string& strName) const
{
    return static_cast<int>(std::count(m_listScreens.begin(), m_listScreens.end(), strName));
}

std::string CWalkthrough::ScreenName(FW_HWND hTop) const
{
    CFwBackend* pBackend = FwGetBackend();
    CFwWnd* pWnd = pBackend != nullptr ? pBackend->FromHandle(hTop) : nullptr;
    if (dynamic_cast<CSplashDlg*>(pWnd) != nullptr)
        return "title";
    if (auto* pPopup = dynamic_cast<CPopupDlg*>(pWnd)) {
        if (!pPopup->ShowsProgress())
            return PopupScreenName(pPopup->GetFirstFrameId());
        // Named by the share it shows, then by the seconds left of the
        // settle wait; nothing to picture before the transfer has told its
        // total, nor once the wait is over and the pop-up about to close.
        const STransferProgress& progress = pPopup->GetProgress();
        if (progress.qwTotal == 0 || progress.nSettleSecondsLeft == 0)
            return {};
        if (progress.nSettleSecondsLeft > 0)
            return PopupScreenName(pPopup->GetFirstFrameId()) + "-wait-" + std::to_string(progress.nSettleSecondsLeft);
        return PopupScreenName(pPopup->GetFirstFrameId()) + "-" + std::to_string(ProgressPercent(progress));
    }
    if (pWnd == &m_dlg && m_dlg.GetBackground() != nullptr)
        return StepScreenName(m_dlg.m_nStep, m_dlg.GetRestartState());
    return {};
}

void CWalkthrough::Tick()
{
    if (m_dlg.IsEnded())
        return;
    if (++m_nTicks > static_cast<int>(m_options.nMaxRunMs / m_options.nTickMs)) {
        m_bStuck = true;
        m_dlg.EndDialog(FW_IDCANCEL);
        return;
    }
    const std::vector<FW_HWND> listTop = FwProbeTopLevels();
    if (listTop.empty())
        return;
    const FW_HWND hTop = listTop.back();
    const std::string strName = ScreenName(hTop);
    if (strName != m_strShown) {
        m_strShown = strName;
        m_nStableTicks = 0;
        m_bActed = false;
        return;
    }
    if (strName.empty())
        return;
    if (m_bActed) {
        // A screen that stays after its press (a failed check whose pop-up
        // came and went between two ticks) settles and is pressed again;
        // the progress pop-up is never pressed and only waited for.
        if (IsProgressScreen(strName) || (m_options.bAwaitRestart && strName == StepScreenName(STEP_UPDATED)) ||
            ++m_nTicksSinceAct < 5 * m_options.nStableTicks)
            return;
        m_bActed = false;
        m_nStableTicks = 0;
    }
    if (++m_nStableTicks < m_options.nStableTicks)
        return;

    m_listScreens.push_back(strName);
    const int nVisit = Count(strName);
    if (m_fnSettled)
        m_fnSettled(strName, nVisit);
    m_bActed = true;
    m_nTicksSinceAct = 0;
    if (nVisit >= m_options.nMaxVisits) {
        // The wizard would go round for ever (a machine that never answers).
        m_bLooped = true;
        m_dlg.EndDialog(FW_IDCANCEL);
        return;
    }
    if (IsProgressScreen(strName))
        return;  // ends by itself
    if (m_options.bAwaitRestart && strName == StepScreenName(STEP_UPDATED))
        return;  // changes when the machine is back
    // A key ends the title; Enter presses the default button everywhere else.
    FwProbeKey(hTop, strName == "title" ? FW_VK_SPACE : FW_VK_RETURN);
}
