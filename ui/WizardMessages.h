#pragma once
// The wizard's own window messages, above the framework's range start.

#include "ui/fw/FwDefs.h"

inline constexpr unsigned WM_APP_SPLASH_DONE = FW_WM_APP + 11;      // title window closed; 0, 0
inline constexpr unsigned WM_APP_WORKER_DONE = FW_WM_APP + 12;      // worker ended; wParam FW_IDOK or FW_IDCANCEL
inline constexpr unsigned WM_APP_RESTART_CHANGED = FW_WM_APP + 13;  // the restart watch has news; 0, 0
inline constexpr unsigned WM_APP_PROGRESS = FW_WM_APP + 14;         // the worker's progress changed; 0, 0
