#pragma once
// Watching the machine restart after an update: on a thread of its own, it
// polls discovery until the machine has gone (the user took the power
// away, or it restarted by itself) and come back, then asks its version
// with the connect step's query; a machine that has not gone since the
// stream is never asked (it may still be taking the package). A failed or
// missing reply means the machine is not ready yet: it asks again at the
// next poll.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/Tunable.h"

inline constexpr std::uint32_t RESTART_POLL_MS = 1000;
// The poll period in use: RESTART_POLL_MS unless a test or the demo
// shortened it.
inline CTunableMs g_RestartPollPeriod{RESTART_POLL_MS};

enum class ERestartState {
    Waiting,    // the machine has not gone yet
    Gone,       // it has gone; waiting for it to come back and answer
    Confirmed,  // it came back with the package's version or a newer one
    NotTaken,   // it came back with an older version
};

class CRestartWatch {
public:
    // Called on the watch's thread after each change of state, never after
    // Stop has returned (the thread has ended then). It must not call back
    // into the watch.
    using FN_CHANGED = std::function<void()>;

    CRestartWatch();
    // Stop.
    ~CRestartWatch();
    CRestartWatch(const CRestartWatch&) = delete;
    CRestartWatch& operator=(const CRestartWatch&) = delete;

    // Starts watching for a machine that should come back with strVersion
    // (the package's, such as "V1.20"). bGone: the machine was seen gone
    // since the stream already (MachineLeftAfterLastStream), so the watch
    // starts in Gone (reported) and asks the machine that is there. False
    // when the thread cannot be started or a watch ran already.
    bool Start(std::wstring strVersion, FN_CHANGED fnChanged, bool bGone = false);
    // Ends the watch: the wait between polls and a version read under way
    // end at once, and the thread has ended when it returns (so no call
    // of fnChanged comes after it). Only the first call waits; the others
    // return at once.
    void Stop() noexcept;

    ERestartState State() const;
    // The version the machine reported after its restart ("V1.20"); empty
    // before.
    std::wstring ReportedVersion() const;

    struct SShared;

private:
    // Declared first, so it goes last: the thread ends before them.
    std::unique_ptr<SShared> m_pShared;
    std::jthread m_thread;
};
