/*
 * Runs a pop-up that has a worker under a CAttemptGuard, and passes others straight through.
 */
#include "app/UpdateOps.h"

#include "app/AttemptGuard.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwWnd.h"

int CUpdateOps::RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker)
{
    if (pfnWorker == nullptr) {
        return CPackageSource::RunPopup(info, pfnWorker);
    }
    const CFwWnd* pMain = FwGetMainWnd();
    // Has to outlive the pop-up: its destructor may end the program.
    const CAttemptGuard guard(pMain != nullptr ? pMain->GetSafeHwnd() : 0);
    return CPackageSource::RunPopup(info, WatchedWorker(pfnWorker));
}
