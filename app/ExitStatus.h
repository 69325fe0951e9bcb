#pragma once
// The program's exit status, the same on every platform.

#include "ui/WizardOutcome.h"

// 0: up to date or updated; 1: the update failed; 2: usage; 3: ended
// before any update (also when no window could be made).
inline constexpr int EXIT_UPDATED = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_NO_UPDATE = 3;

int ExitStatusFor(EWizardOutcome eOutcome) noexcept;
