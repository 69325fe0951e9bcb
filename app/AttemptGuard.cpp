#include "app/AttemptGuard.h"

#include "base/BasePlatform.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwWnd.h"

namespace {
bool g_bInAttempt = false;
int g_nPendingEnd = 0;  // the first request of the running attempt
}  // namespace

CAttemptGuard::CAttemptGuard(std::uintptr_t hMain) : m_stayAwake(hMain)
{
    g_bInAttempt = true;
    DeferEndRequests(true);
}

CAttemptGuard::~CAttemptGuard()
{
    DeferEndRequests(false);
    g_bInAttempt = false;
    if (const int nCode = g_nPendingEnd; nCode != 0) {
        g_nPendingEnd = 0;
        DebugOutput(L"The transfer attempt has ended: the program ends for the termination request.\n");
        EndOnRequest(nCode);
    }
}

void OnEndRequest(int nCode)
{
    if (!g_bInAttempt) {
        EndOnRequest(nCode);
    }
    if (g_nPendingEnd == 0) {
        g_nPendingEnd = nCode;
        DebugOutput(L"Transfer running: termination requested; the program ends when the attempt has ended.\n");
    }
}

void OnToFrontRequest()
{
    CFwBackend* pBackend = FwGetBackend();
    const CFwWnd* pMain = FwGetMainWnd();
    if (pBackend != nullptr && pMain != nullptr && pMain->GetSafeHwnd() != 0) {
        pBackend->Activate(pMain->GetSafeHwnd());
    }
}
