/*
 * Maps how far the wizard came to the process's exit status, with EXIT_NO_UPDATE for whatever the
 * switch does not return.
 */
#include "app/ExitStatus.h"

int ExitStatusFor(EWizardOutcome eOutcome) noexcept
{
    switch (eOutcome) {
    case EWizardOutcome::UpToDate:
    case EWizardOutcome::Updated:
        return EXIT_UPDATED;
    case EWizardOutcome::Failed:
    case EWizardOutcome::OldAfterRestart:
        return EXIT_FAILED;
    case EWizardOutcome::NoUpdate:
        break;
    }
    return EXIT_NO_UPDATE;
}
