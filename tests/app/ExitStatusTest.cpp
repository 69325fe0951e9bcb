// The exit status of every way a wizard run ends.

#include <gtest/gtest.h>

#include "app/ExitStatus.h"

TEST(ExitStatus, EachOutcomeHasItsStatus)
{
    const struct {
        EWizardOutcome eOutcome;
        int nStatus;
    } CASES[] = {
        {EWizardOutcome::NoUpdate, 3}, {EWizardOutcome::UpToDate, 0},        {EWizardOutcome::Updated, 0},
        {EWizardOutcome::Failed, 1},   {EWizardOutcome::OldAfterRestart, 1},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(ExitStatusFor(c.eOutcome), c.nStatus) << static_cast<int>(c.eOutcome);
    // Usage is a status of its own, never an outcome's.
    EXPECT_EQ(EXIT_USAGE, 2);
}
