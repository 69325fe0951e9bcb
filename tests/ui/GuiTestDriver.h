#pragma once
// Window-system events the window tests need beyond the framework probe
// (ui/fw/FwProbe.h): a close request, lone moves and releases, the work
// area, and real input. One implementation per backend, beside this file; each queues the
// event the way the window system would deliver it.

#include <vector>

#include "ui/fw/FwDefs.h"

// The window system asks the window to close (its close box, Alt+F4).
// False when there is no such window.
bool TestRequestClose(FW_HWND hWnd);

enum class ETestStray { MouseMove, KeyUp, ButtonUp };

// Queues an event that is no press: the mouse moving over the window, a
// key or the left button coming up. False when there is no such window.
bool TestPostStray(FW_HWND hWnd, ETestStray eKind);

// The work area of the primary screen (the screen less the desktop's task
// bars and panels), as the window system itself reports it.
FW_RECT TestWorkArea();

// Real input: key and button presses made the way a user makes them, into
// the window system's input path, so that the system decides which window
// they reach through its focus and activation (Win32: SendInput; Qt on
// the xcb platform: X events from the server's test extension, made by
// xdotool). Unlike the probe, nothing names the window a key goes to.
// Each call returns once the window system holds every event of it, before
// the program has handled any: a quick second press is queued behind the
// first, as when the user is quicker than the program.

// Sets the window system's double-click time for this session (not kept
// beyond it) and returns the one it had: a loaded machine may take longer
// than the default to change a screen between two clicks of a user's pace.
unsigned TestSetDoubleClickTime(unsigned nMs);

// Whether this run has real input (not on Qt's offscreen platform).
bool TestHasRealInput();

// Adds Shift to a key of TestRealKeys.
inline constexpr FW_WPARAM TEST_SHIFT = 0x10000;

// Presses and releases each key in turn (FW_VK_*, 'A'..'Z', '0'..'9',
// optionally | TEST_SHIFT).
bool TestRealKeys(const std::vector<FW_WPARAM>& keys);

// Holds a key down as a user holds it, until TestRealKeyUp: the window
// system repeats it meanwhile (X: the server's auto-repeat; Win32: a
// key-down every 40 ms, as a keyboard's typematic gives them).
bool TestRealKeyDown(FW_WPARAM nKey);
// Lets the key held by TestRealKeyDown go.
bool TestRealKeyUp(FW_WPARAM nKey);

// Moves the pointer to the client point x, y of a window (-1, -1: its
// centre) and clicks the left button nClicks times in quick succession (2:
// a double click; 0: only moves). False when there is no such window.
bool TestRealClick(FW_HWND hWnd, int nClicks, int x = -1, int y = -1);
