#pragma once
// What a simulated machine received, the replies it owes and its
// connections (internal to the simulated machine). The transport thread
// feeds it; the test reads it from its own thread, so every member is
// guarded by one mutex.

#include "tests/support/SimMachine.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CSimRecord {
public:
    using Clock = std::chrono::steady_clock;

    explicit CSimRecord(const SSimScenario& scenario);

    // A host handle connects: counted, and false when the machine refuses
    // it (the transport then closes it at once). One that replaces a
    // connected handle leaves the number connected as it is.
    bool OnConnect(bool bReplacing = false);
    // A connected host handle went away.
    void OnDisconnect();

    struct SWriteOutcome {
        // The machine stops taking bytes: the transport drops the host.
        bool bDrop = false;
        // ... and the machine disappears with it.
        bool bVanish = false;
        // The machine stays connected and reads nothing more.
        bool bStall = false;
    };
    // One platform write of cbWrite bytes arrived, of which the transport
    // read the first cbData (never more than Allowance()): keeps its size
    // and the bytes the scenario lets in, and queues the reply to a query.
    SWriteOutcome OnWrite(const std::uint8_t* pData, std::size_t cbData, std::size_t cbWrite);
    // Bytes the machine still takes; SIM_UNLIMITED when it has no limit.
    // The transport reads no further, so that the host's write of the
    // rest cannot complete.
    std::size_t Allowance() const;
    // True once the limit that is reached is a stall: stay connected,
    // read nothing.
    bool Stalls() const;
    // Lifts the stall: the machine takes every byte from now on.
    void Resume();

    // A reply to go out now.
    void QueueReply(std::string strReply);
    void ClearReplies();
    // Milliseconds until the next reply is due (0: due now); nullopt for none.
    std::optional<std::chrono::milliseconds> TimeToNextReply() const;
    // The next due reply, taken from the queue; nullopt when none is due or
    // fewer than nConnectedNeeded host handles are connected (it then waits).
    std::optional<std::string> PopDueReply(int nConnectedNeeded);
    // The transport has handed a popped reply to the host (or lost it, with
    // no host there).
    void ReplyDone();
    // Waits until every queued reply is done; false on time-out.
    bool WaitForReplies(std::chrono::milliseconds msTimeout) const;

    // The power was taken away: after a whole package the machine answers
    // with the restart reply from now on.
    void OnPowerOff();

    void RequestStop();
    bool StopRequested() const;

    std::vector<std::uint8_t> Bytes() const;
    std::vector<std::uint32_t> WriteSizes() const;
    std::size_t ByteCount() const;
    std::size_t Connections() const;
    bool WaitForBytes(std::size_t n, std::chrono::milliseconds msTimeout) const;
    // The transport may lag behind what the host did: a test asks for a
    // ticket and wakes the transport, which reports it done once it has
    // taken in every event pending at that moment.
    std::uint64_t RequestSync();
    std::uint64_t SyncWanted() const;
    void SyncDone(std::uint64_t nTicket);
    // Connected: nConnectedHandles are there; not connected: none is. Both
    // once the transport has caught up with nTicket.
    bool WaitForConnected(bool bConnected, int nConnectedHandles, std::uint64_t nTicket,
                          std::chrono::milliseconds msTimeout) const;
    void Clear();

private:
    const std::size_t m_nStopAfterBytes;
    const std::size_t m_nVanishAfterBytes;
    std::size_t m_nStallAfterBytes;
    const bool m_bKeepBytes;
    const int m_nReplyDelayMs;
    std::string m_strReply;
    const std::size_t m_nPackageBytes;
    const std::string m_strRestartReply;
    // Bytes taken besides the queries since the last restart.
    std::size_t m_nStreamBytes = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cvChanged;
    bool m_bStop = false;
    bool m_bRefusing = false;
    std::vector<std::uint8_t> m_arrBytes;
    std::vector<std::uint32_t> m_arrSizes;
    std::size_t m_nBytes = 0;
    // Replies queued and not yet done (popped ones still on their way).
    std::size_t m_nRepliesOwed = 0;
    std::size_t m_nConnections = 0;
    int m_nConnected = 0;
    std::uint64_t m_nSyncWanted = 0;
    std::uint64_t m_nSyncDone = 0;
    // Replies waiting for their moment.
    std::deque<std::pair<Clock::time_point, std::string>> m_queueReplies;
};
