#pragma once
// The wizard's dialog templates: the main window (201), the title window
// (202) and the two pop-ups (203 with a button, 204 without).

#include "resources/ResourceIds.h"
#include "ui/fw/FwTemplate.h"

// The template with that id, or null.
const FW_DIALOG_TEMPLATE* FindDialogTemplate(unsigned nId) noexcept;
