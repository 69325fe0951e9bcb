#pragma once
// The one table between Qt's keys and the framework's virtual keys
// (FwDefs.h), read in both directions: by the input filter for the keys the
// user presses (QtSession.cpp) and by the probe for the keys it makes
// (QtProbe.cpp).

#include "ui/fw/FwDefs.h"

// The virtual key of a Qt key; 0 for a key the table does not name. The
// window system's own code of the key (on X its keysym) is never used:
// its numbers are no virtual keys (X's Left, 0xFF51, would read as 'Q').
FW_WPARAM QtVirtualKey(int nQtKey) noexcept;

// The Qt key of a virtual key; Qt::Key_unknown for one the table does not
// name. Where two Qt keys give the same virtual key (Return and Enter), the
// first of the table.
int QtKeyOf(FW_WPARAM nVirtualKey) noexcept;
