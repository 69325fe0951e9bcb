#pragma once
// Window-system events the window tests need beyond the framework probe
// (ui/fw/FwProbe.h): a close request and lone moves and releases. One
// implementation per backend, beside this file; each queues the event the
// way the window system would deliver it.

#include "ui/fw/FwDefs.h"

// The window system asks the window to close (its close box, Alt+F4).
// False when there is no such window.
bool TestRequestClose(FW_HWND hWnd);

enum class ETestStray { MouseMove, KeyUp, ButtonUp };

// Queues an event that is no press: the mouse moving over the window, a
// key or the left button coming up. False when there is no such window.
bool TestPostStray(FW_HWND hWnd, ETestStray eKind);
