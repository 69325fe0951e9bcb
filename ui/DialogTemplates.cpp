#include "ui/DialogTemplates.h"

#include <array>

namespace {

// CONTROLS_<id> and TEMPLATES, written from ui/Dialogs.txt at configure
// time (cmake/DialogTemplates.cmake), as is the program's Dialogs.rc.
#include "ui/DialogTemplates.inc"

}  // namespace

const FW_DIALOG_TEMPLATE* FindDialogTemplate(unsigned nId) noexcept
{
    for (const FW_DIALOG_TEMPLATE& tpl : TEMPLATES)
        if (tpl.nId == nId)
            return &tpl;
    return nullptr;
}
