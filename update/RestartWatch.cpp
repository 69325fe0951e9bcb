/*
 * Runs a background thread that notices a machine leave and return, then compares the version it
 * reports with the expected one. Start hands the thread an SShared on the heap; Watch moves the
 * state there, and State and ReportedVersion read it under the same mutex. Change calls fnChanged
 * with that mutex held, so a reader on another thread waits until the callback is done. After Stop
 * has joined the thread, the last state stays readable.
 */
#include "update/RestartWatch.h"

#include "base/BasePlatform.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "update/VersionCheck.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

// What the thread and its owner share; the owner ends the thread before it
// frees this.
struct CRestartWatch::SShared {
    std::mutex mutex;
    std::condition_variable_any cv;
    ERestartState eState = ERestartState::Waiting;
    std::wstring strReported;
    std::wstring strVersion;
    FN_CHANGED fnChanged;

    // Sleeps one poll period; false when the watch was stopped.
    bool Pause(const std::stop_token& stop)
    {
        std::unique_lock lock(mutex);
        // The predicate is always false, so a spurious wake does not shorten the pause: only the
        // timeout or a stop ends it. The mutex is free meanwhile.
        cv.wait_for(lock, stop, std::chrono::milliseconds(g_RestartPollPeriod.Get()), [] { return false; });
        return !stop.stop_requested();
    }
    // Under the lock, so that Stop and a report cannot cross.
    void Change(const std::stop_token& stop, ERestartState eNew, std::wstring strNew = {})
    {
        std::lock_guard lock(mutex);
        if (stop.stop_requested())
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

void Watch(CRestartWatch::SShared& shared, bool bGone, const std::stop_token& stop)
{
    // Gone: discovery lists no machine.
    while (!bGone && CountMachines() != 0) {
        if (!shared.Pause(stop))
            return;
    }
    DebugOutput(bGone ? L"The machine went away after the transfer; asking it once it is back.\n"
                      : L"The machine has gone; waiting for it to come back.\n");
    shared.Change(stop, ERestartState::Gone);
    for (bool bFirst = bGone;; bFirst = false) {
        // A machine already back is asked at once.
        if (!bFirst && !shared.Pause(stop))
            return;
        // The query goes out only when exactly one machine is listed; none or several means
        // another poll.
        if (CountMachines() != 1)
            continue;
        try {
            const std::wstring strReply = QueryDeviceVersion(stop);
            // For a package of V1.20, a reply of V1.19 ends in NotTaken, and V1.20 or V1.21 in
            // Confirmed. Invalid only leaves the switch, and the polling goes on.
            switch (EvaluateVersionReply(strReply, shared.strVersion)) {
            case EVersionReply::Invalid:
                break;
            case EVersionReply::Older:
                shared.Change(stop, ERestartState::NotTaken, ReplyVersionText(strReply, shared.strVersion));
                return;
            case EVersionReply::UpToDate:
                shared.Change(stop, ERestartState::Confirmed, ReplyVersionText(strReply, shared.strVersion));
                return;
            }
            DebugOutput(L"The restarted machine gave an invalid version reply; asking again.\n");
        } catch (const CErrorMessage& error) {
            // Not ready yet: the next poll asks again.
            DebugOutput(error.Text());
        }
        if (stop.stop_requested())
            return;
    }
}

}  // namespace

CRestartWatch::CRestartWatch() = default;

CRestartWatch::~CRestartWatch()
{
    Stop();
}

bool CRestartWatch::Start(std::wstring strVersion, FN_CHANGED fnChanged, bool bGone)
{
    if (m_pShared)
        return false;
    auto pShared = std::make_unique<SShared>();
    pShared->strVersion = std::move(strVersion);
    pShared->fnChanged = std::move(fnChanged);
    try {
        // The captured reference stays valid when pShared is moved into m_pShared below, since the
        // object itself keeps its address.
        m_thread = std::jthread([&shared = *pShared, bGone](const std::stop_token& stop) {
            try {
                // An exception that left the thread's function would end the whole process.
                Watch(shared, bGone, stop);
            } catch (...) {
                DebugOutput(L"[ERROR] The restart watch ended with an exception.\n");
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    // Set only once the thread has started: after a failed start it is still null and Start may be
    // tried again, while after Stop it stays set and Start refuses.
    m_pShared = std::move(pShared);
    return true;
}

void CRestartWatch::Stop() noexcept
{
    if (!m_thread.joinable())
        return;
    // Under the lock: a report under way finishes first, and none follows.
    {
        std::lock_guard lock(m_pShared->mutex);
        // This runs the stop callbacks on the calling thread: they wake Pause and abort a version
        // read under way.
        m_thread.request_stop();
    }
    // Joined without the lock, because Pause has to take the mutex again before it can return.
    m_thread.join();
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
