#pragma once
// The wizard's operations in the updater: the package from CPackageSource,
// and every transfer attempt under a CAttemptGuard.

#include "app/PackageSource.h"

class CUpdateOps : public CPackageSource {
public:
    using CPackageSource::CPackageSource;

    // A pop-up with a worker (the transfer) runs under a CAttemptGuard on
    // the application's main window, its worker watched for the end of the
    // process (WatchedWorker).
    int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker) override;
};
