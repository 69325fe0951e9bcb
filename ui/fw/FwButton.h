#pragma once
// CFwButton: a push button of a dialog template, bound with
// SubclassDlgItem. A click (mouse, Space, or Enter through the dialog's
// default button) sends WM_COMMAND (FW_BN_CLICKED, the control id) to the
// dialog. A derived class that overrides OnPaint draws the whole button
// itself; otherwise the window system draws it.

#include "ui/fw/FwWnd.h"

class CFwButton : public CFwWnd {
public:
    CFwButton() noexcept = default;
};
