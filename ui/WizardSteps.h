#pragma once
// The wizard's content: its steps and the pop-ups the handlers open, and
// the operations the handlers call.

#include "ui/MainDlg.h"
#include "ui/PopupDlg.h"
// The steps (STEP_...), g_StepTable and the pop-ups (POPUP_...), written
// once in the screen catalogue (resources/Screens.txt).
#include "ui/WizardScreens.h"

// The sending pop-up's worker: one transfer attempt (SendFirmware) of the
// state's package, with the pop-up's progress sink and stop.
int SendFirmwareWorker(CAppState& app, ITransferProgress* pProgress, const std::stop_token& stop);

// The update operations and the pop-ups, as the handlers reach them. The
// base runs the real ones; a test replaces them.
class CWizardOps {
public:
    virtual ~CWizardOps() = default;
    // FindFirmwareFile: nonzero when the one package was found.
    virtual int FindFirmware();
    // CheckDeviceVersion: nonzero when up to date; *pnError 1 on failure.
    virtual int CheckVersion(int* pnError);
    // Constructs the pop-up, runs it modally and returns its result.
    virtual int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker);
};
