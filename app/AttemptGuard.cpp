#include "app/AttemptGuard.h"

#include "app/ExitStatus.h"
#include "base/BasePlatform.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwWnd.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {
bool g_bInAttempt = false;
int g_nPendingEnd = 0;  // the first request of the running attempt

// The worker's run, shared by its thread and the end of the process.
struct SWorkerRun {
    std::mutex mutex;
    std::condition_variable cv;
    PFN_POPUP_WORKER pfnWorker = nullptr;
    bool bRunning = false;
    int nResult = 0;
};

// Never destroyed: the end of the process reads it, also after the static
// objects made after its handler are gone.
SWorkerRun& WorkerRun()
{
    static SWorkerRun* const s_pRun = new SWorkerRun;
    return *s_pRun;
}

int RunWatchedWorker(CAppState& app, ITransferProgress* pProgress, const std::stop_token& stop)
{
    SWorkerRun& run = WorkerRun();
    PFN_POPUP_WORKER pfnWorker = nullptr;
    {
        std::lock_guard lock(run.mutex);
        run.bRunning = true;
        pfnWorker = run.pfnWorker;
    }
    const int nResult = pfnWorker != nullptr ? pfnWorker(app, pProgress, stop) : 0;
    {
        std::lock_guard lock(run.mutex);
        run.bRunning = false;
        run.nResult = nResult;
    }
    run.cv.notify_all();
    return nResult;
}

// Registered with atexit: runs in the thread that ends the process, first
// of the handlers registered before the first attempt.
void FinishAttemptAtExit()
{
    SWorkerRun& run = WorkerRun();
    std::unique_lock lock(run.mutex);
    if (!run.bRunning) {
        return;
    }
    DebugOutput(L"The program is made to end during the transfer (the window system's connection has ended): "
                L"the attempt is finished first.\n");
    run.cv.wait(lock, [&run] { return !run.bRunning; });
    const bool bSent = run.nResult != 0;
    DebugOutput(bSent ? L"The package was sent; the machine's restart could not be watched.\n"
                      : L"The transfer attempt failed.\n");
    // Nothing else of the program runs again: no window system is left.
    std::_Exit(bSent ? EXIT_UPDATED : EXIT_FAILED);
}
}  // namespace

PFN_POPUP_WORKER WatchedWorker(PFN_POPUP_WORKER pfnWorker)
{
    static const bool s_bRegistered = std::atexit(&FinishAttemptAtExit) == 0;
    if (!s_bRegistered) {
        DebugOutput(L"The end of the process cannot wait for a transfer attempt.\n");
    }
    SWorkerRun& run = WorkerRun();
    std::lock_guard lock(run.mutex);
    run.pfnWorker = pfnWorker;
    return &RunWatchedWorker;
}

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
