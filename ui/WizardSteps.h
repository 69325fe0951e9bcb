#pragma once
// The wizard's content: the seven steps, the pop-ups the handlers open,
// and the operations the handlers call.

#include "ui/MainDlg.h"
#include "ui/PopupDlg.h"

inline constexpr int STEP_TITLE = 1;
inline constexpr int STEP_CONNECT = 2;
inline constexpr int STEP_CONFIRM = 3;
inline constexpr int STEP_SEND = 4;
inline constexpr int STEP_WAIT_LED = 5;
inline constexpr int STEP_UPDATED = 6;
inline constexpr int STEP_CONTACT_SUPPORT = 7;
inline constexpr int STEP_COUNT = 7;

// Indexed by step - 1.
extern const STEP_INFO g_StepTable[STEP_COUNT];

extern const POPUP_INFO POPUP_LATEST;
extern const POPUP_INFO POPUP_CONN_ERROR;
extern const POPUP_INFO POPUP_POWER_OFF;
extern const POPUP_INFO POPUP_SENDING;
extern const POPUP_INFO POPUP_FAILED;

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
