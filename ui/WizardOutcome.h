#pragma once
// How a wizard run ended, as far as the update goes. The step handlers
// record it on the main dialog; the program turns it into its exit status
// (app/ExitStatus.h).

enum class EWizardOutcome {
    NoUpdate,         // ended before any update: no package, cancelled, closed
    UpToDate,         // the machine already had this version or a later one
    Updated,          // the package was sent; its restart confirmed or not yet
    Failed,           // sending failed for good: contact support
    OldAfterRestart,  // the machine reported its old version after its restart
};
