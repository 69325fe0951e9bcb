#include "update/RestartWatch.h"

#include "base/BasePlatform.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "update/VersionCheck.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// What the thread and its owner share; the thread keeps it alive when it
// was let go.
struct CRestartWatch::SShared {
    std::mutex mutex;
    std::condition_variable cv;
    bool bStop = false;
    bool bEnded = false;
    ERestartState eState = ERestartState::Waiting;
    std::wstring strReported;
    std::wstring strVersion;
    FN_CHANGED fnChanged;

    // Sleeps one poll period; false when the watch was stopped.
    bool Pause()
    {
        std::unique_lock lock(mutex);
        return !cv.wait_for(lock, std::chrono::milliseconds(g_RestartPollPeriod.Get()), [this] { return bStop; });
    }
    bool Stopped()
    {
        std::lock_guard lock(mutex);
        return bStop;
    }
    // Under the lock, so that Stop and a report cannot cross.
    void Change(ERestartState eNew, std::wstring strNew = {})
    {
        std::lock_guard lock(mutex);
        if (bStop)
            return;
        eState = eNew;
        strReported = std::move(strNew);
        if (fnChanged)
            fnChanged();
    }
};

namespace {

std::size_t CountMachines()
{
    return ListMachinePaths().size();
}

void Watch(CRestartWatch::SShared& shared, bool bGone)
{
    // Gone: discovery lists no machine.
    while (!bGone && CountMachines() != 0) {
        if (!shared.Pause())
            return;
    }
    DebugOutput(bGone ? L"The machine went away after the transfer; asking it once it is back.\n"
                      : L"The machine has gone; waiting for it to come back.\n");
    shared.Change(ERestartState::Gone);
    for (bool bFirst = bGone;; bFirst = false) {
        // A machine already back is asked at once.
        if (!bFirst && !shared.Pause())
            return;
        if (CountMachines() != 1)
            continue;
        try {
            const std::wstring strReply = QueryDeviceVersion();
            switch (EvaluateVersionReply(strReply, shared.strVersion)) {
            case EVersionReply::Invalid:
                break;
            case EVersionReply::Older:
                shared.Change(ERestartState::NotTaken, ReplyVersionText(strReply, shared.strVersion));
                return;
            case EVersionReply::UpToDate:
                shared.Change(ERestartState::Confirmed, ReplyVersionText(strReply, shared.strVersion));
                return;
            }
            DebugOutput(L"The restarted machine gave an invalid version reply; asking again.\n");
        } catch (const CErrorMessage& error) {
            // Not ready yet: the next poll asks again.
            DebugOutput(error.Text());
        }
        if (shared.Stopped())
            return;
    }
}

}  // namespace

CRestartWatch::~CRestartWatch()
{
    Stop();
}

bool CRestartWatch::Start(std::wstring strVersion, FN_CHANGED fnChanged, bool bGone)
{
    if (m_pShared)
        return false;
    auto pShared = std::make_shared<SShared>();
    pShared->strVersion = std::move(strVersion);
    pShared->fnChanged = std::move(fnChanged);
    try {
        std::thread([pShared, bGone] {
            try {
                Watch(*pShared, bGone);
            } catch (...) {
                DebugOutput(L"[ERROR] The restart watch ended with an exception.\n");
            }
            {
                std::lock_guard lock(pShared->mutex);
                pShared->bEnded = true;
            }
            pShared->cv.notify_all();
        }).detach();
    } catch (const std::exception&) {
        return false;
    }
    m_pShared = std::move(pShared);
    return true;
}

void CRestartWatch::Stop() noexcept
{
    if (!m_pShared || m_bStopped)
        return;
    m_bStopped = true;
    std::unique_lock lock(m_pShared->mutex);
    m_pShared->bStop = true;
    m_pShared->cv.notify_all();
    // A version read under way ends by its own time limit; the thread needs
    // nothing of this object and runs on alone after the wait.
    if (!m_pShared->cv.wait_for(lock, std::chrono::milliseconds(RESTART_WATCH_JOIN_MS),
                                [this] { return m_pShared->bEnded; }))
        DebugOutput(L"The restart watch ended before its thread; the thread runs on alone.\n");
}

ERestartState CRestartWatch::State() const
{
    if (!m_pShared)
        return ERestartState::Waiting;
    std::lock_guard lock(m_pShared->mutex);
    return m_pShared->eState;
}

std::wstring CRestartWatch::ReportedVersion() const
{
    if (!m_pShared)
        return {};
    std::lock_guard lock(m_pShared->mutex);
    return m_pShared->strReported;
}
