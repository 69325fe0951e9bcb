#pragma once
// What the window test programs share: the window system for the whole
// program, and the wizard's operations scripted.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/AppState.h"
#include "ui/WizardSteps.h"
#include "ui/fw/FwProbe.h"

// The window system up for the whole test program, with the English
// pictures. Registered once per program:
//   testing::AddGlobalTestEnvironment(new CWindowSystem)
class CWindowSystem : public testing::Environment {
public:
    void SetUp() override
    {
        CAppState::Get().m_wLangBase = 0x0900;
        m_pSession = std::make_unique<CFwSession>();
    }
    void TearDown() override { m_pSession.reset(); }

private:
    std::unique_ptr<CFwSession> m_pSession;
};

// The main window's operations scripted: a package found, the machine
// older than it, every pop-up answered OK. Counts the checks and keeps the
// pop-ups asked for.
class CScriptedOps : public CWizardOps {
public:
    int m_nChecks = 0;
    bool m_bWaitCursorInCheck = false;
    std::vector<const POPUP_INFO*> m_listPopups;
    int FindFirmware() override { return 1; }
    int CheckVersion(int* pnError) override
    {
        ++m_nChecks;
        m_bWaitCursorInCheck = FwProbeIsWaitCursor();
        *pnError = 0;
        return 0;
    }
    int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER) override
    {
        m_listPopups.push_back(&info);
        return FW_IDOK;
    }
};
