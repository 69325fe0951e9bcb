/*
 * Applies a scenario's byte limits to each incoming write and tells the transport whether to go
 * on, stall or drop the host. A query's reply is queued with its due time, popped by the transport
 * and stays owed until reported done. Waiting tests sleep on one condition variable and recheck
 * their condition under the mutex that guards the state.
 */
#include "tests/support/SimRecord.h"

#include <algorithm>

CSimRecord::CSimRecord(const SSimScenario& scenario)
    : m_nStopAfterBytes(scenario.nStopAfterBytes), m_nVanishAfterBytes(scenario.nVanishAfterBytes),
      m_nStallAfterBytes(scenario.nStallAfterBytes), m_bKeepBytes(scenario.bKeepBytes),
      m_nReplyDelayMs(scenario.nReplyDelayMs), m_strReply(scenario.strReply), m_nPackageBytes(scenario.nPackageBytes),
      m_strRestartReply(scenario.strRestartReply)
{
}

bool CSimRecord::OnConnect(bool bReplacing)
{
    bool bAccept;
    {
        std::lock_guard lock(m_mutex);
        // Refused connections count here too, but not in m_nConnected, so only an accepted handle
        // is to be matched by OnDisconnect.
        ++m_nConnections;
        bAccept = !m_bRefusing;
        if (bAccept && !bReplacing) {
            ++m_nConnected;
        }
    }
    m_cvChanged.notify_all();
    return bAccept;
}

void CSimRecord::OnDisconnect()
{
    {
        std::lock_guard lock(m_mutex);
        --m_nConnected;
    }
    m_cvChanged.notify_all();
}

CSimRecord::SWriteOutcome CSimRecord::OnWrite(const std::uint8_t* pData, std::size_t cbData, std::size_t cbWrite)
{
    SWriteOutcome outcome;
    {
        std::lock_guard lock(m_mutex);
        // The full size is kept even when only part of the write is taken.
        m_arrSizes.push_back(static_cast<std::uint32_t>(cbWrite));
        const std::size_t nLimit = std::min({m_nStopAfterBytes, m_nVanishAfterBytes, m_nStallAfterBytes});
        std::size_t cbKeep = cbData;
        // Compares the whole write, not just the part read. With a limit of 3000 and 2047 bytes
        // taken, another write of 2047 reaches it and 3000 - 2047 = 953 bytes are kept. Landing
        // exactly on the limit also triggers it.
        if (nLimit != SIM_UNLIMITED && m_nBytes + cbWrite >= nLimit) {
            cbKeep = std::min(cbData, nLimit - std::min(nLimit, m_nBytes));
            // On equal limits a stall wins over both others, and a vanish wins over a stop.
            if (m_nStallAfterBytes == nLimit) {
                outcome.bStall = true;
            } else {
                outcome.bDrop = true;
                outcome.bVanish = m_nVanishAfterBytes <= m_nStopAfterBytes;
                m_bRefusing = true;
            }
        }
        if (m_bKeepBytes) {
            m_arrBytes.insert(m_arrBytes.end(), pData, pData + cbKeep);
        }
        m_nBytes += cbKeep;
        // Only a write of exactly these two bytes is a query; the same letters inside a longer
        // write count as stream. The size checks come first, so pData is not read for shorter
        // data.
        const bool bQuery = cbWrite == 2 && cbData == 2 && pData[0] == 'F' && pData[1] == 'G';
        if (!bQuery)
            m_nStreamBytes += cbKeep;
        if (bQuery && m_nReplyDelayMs != SIM_NEVER) {
            // The reply text is copied now, so a later restart does not change a reply already
            // queued.
            m_queueReplies.emplace_back(Clock::now() + std::chrono::milliseconds(m_nReplyDelayMs), m_strReply);
            ++m_nRepliesOwed;
        }
    }
    m_cvChanged.notify_all();
    return outcome;
}

std::size_t CSimRecord::Allowance() const
{
    std::lock_guard lock(m_mutex);
    const std::size_t nLimit = std::min({m_nStopAfterBytes, m_nVanishAfterBytes, m_nStallAfterBytes});
    if (nLimit == SIM_UNLIMITED) {
        return SIM_UNLIMITED;
    }
    // The inner min keeps the unsigned subtraction from wrapping; at the limit the result is 0.
    return nLimit - std::min(nLimit, m_nBytes);
}

bool CSimRecord::Stalls() const
{
    std::lock_guard lock(m_mutex);
    return m_nStallAfterBytes != SIM_UNLIMITED && m_nStallAfterBytes <= m_nStopAfterBytes &&
           m_nStallAfterBytes <= m_nVanishAfterBytes && m_nBytes >= m_nStallAfterBytes;
}

void CSimRecord::Resume()
{
    {
        std::lock_guard lock(m_mutex);
        // Only the stall goes: a stop or vanish limit still applies, counted from the same total.
        m_nStallAfterBytes = SIM_UNLIMITED;
    }
    m_cvChanged.notify_all();
}

void CSimRecord::OnPowerOff()
{
    std::lock_guard lock(m_mutex);
    if (m_nPackageBytes != 0 && m_nStreamBytes >= m_nPackageBytes && !m_strRestartReply.empty())
        m_strReply = m_strRestartReply;
    // Each power-off starts the count anew, so two halves of a package with an unplug between them
    // do not add up to a whole one.
    m_nStreamBytes = 0;
}

void CSimRecord::QueueReply(std::string strReply)
{
    std::lock_guard lock(m_mutex);
    m_queueReplies.emplace_back(Clock::now(), std::move(strReply));
    ++m_nRepliesOwed;
}

void CSimRecord::ClearReplies()
{
    std::lock_guard lock(m_mutex);
    // Subtracts only replies still queued; one already popped stays owed until ReplyDone.
    m_nRepliesOwed -= m_queueReplies.size();
    m_queueReplies.clear();
    m_cvChanged.notify_all();
}

void CSimRecord::ReplyDone()
{
    std::lock_guard lock(m_mutex);
    // The count is unsigned, so an extra call at zero must not wrap it.
    if (m_nRepliesOwed > 0) {
        --m_nRepliesOwed;
    }
    m_cvChanged.notify_all();
}

bool CSimRecord::WaitForReplies(std::chrono::milliseconds msTimeout) const
{
    std::unique_lock lock(m_mutex);
    return m_cvChanged.wait_for(lock, msTimeout, [&] { return m_nRepliesOwed == 0; });
}

std::optional<std::chrono::milliseconds> CSimRecord::TimeToNextReply() const
{
    std::lock_guard lock(m_mutex);
    if (m_queueReplies.empty()) {
        return std::nullopt;
    }
    // Rounded up, because 0.4 ms cut to 0 would report the reply as due too early. An overdue
    // reply gives a negative time, raised to 0 below.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(m_queueReplies.front().first - Clock::now());
    return std::max(ms, std::chrono::milliseconds(0));
}

std::optional<std::string> CSimRecord::PopDueReply(int nConnectedNeeded)
{
    std::lock_guard lock(m_mutex);
    // Only the front is examined, so replies leave in the order they were queued.
    if (m_queueReplies.empty() || m_queueReplies.front().first > Clock::now() || m_nConnected < nConnectedNeeded) {
        return std::nullopt;
    }
    std::string strReply = std::move(m_queueReplies.front().second);
    m_queueReplies.pop_front();
    return strReply;
}

void CSimRecord::RequestStop()
{
    std::lock_guard lock(m_mutex);
    m_bStop = true;
}

bool CSimRecord::StopRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_bStop;
}

std::vector<std::uint8_t> CSimRecord::Bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_arrBytes;
}

std::vector<std::uint32_t> CSimRecord::WriteSizes() const
{
    std::lock_guard lock(m_mutex);
    return m_arrSizes;
}

std::size_t CSimRecord::ByteCount() const
{
    std::lock_guard lock(m_mutex);
    return m_nBytes;
}

std::size_t CSimRecord::Connections() const
{
    std::lock_guard lock(m_mutex);
    return m_nConnections;
}

bool CSimRecord::WaitForBytes(std::size_t n, std::chrono::milliseconds msTimeout) const
{
    std::unique_lock lock(m_mutex);
    // Returns at once when the count is already reached; after a time-out the result is the
    // condition's last value.
    return m_cvChanged.wait_for(lock, msTimeout, [&] { return m_nBytes >= n; });
}

std::uint64_t CSimRecord::RequestSync()
{
    std::lock_guard lock(m_mutex);
    // The first ticket is 1, above the initial m_nSyncDone of 0, so no ticket counts as done
    // before the transport reports it.
    return ++m_nSyncWanted;
}

std::uint64_t CSimRecord::SyncWanted() const
{
    std::lock_guard lock(m_mutex);
    return m_nSyncWanted;
}

void CSimRecord::SyncDone(std::uint64_t nTicket)
{
    {
        std::lock_guard lock(m_mutex);
        // The maximum keeps a late report of an older ticket from undoing a newer one.
        m_nSyncDone = std::max(m_nSyncDone, nTicket);
    }
    m_cvChanged.notify_all();
}

bool CSimRecord::WaitForConnected(bool bConnected, int nConnectedHandles, std::uint64_t nTicket,
                                  std::chrono::milliseconds msTimeout) const
{
    std::unique_lock lock(m_mutex);
    return m_cvChanged.wait_for(lock, msTimeout, [&] {
        // Needs the exact number: with two handles per open, one connected handle satisfies
        // neither true nor false.
        return m_nSyncDone >= nTicket && m_nConnected == (bConnected ? nConnectedHandles : 0);
    });
}

void CSimRecord::Clear()
{
    std::lock_guard lock(m_mutex);
    m_arrBytes.clear();
    m_arrSizes.clear();
    // The limits count from zero again, while m_nStreamBytes, the connections and the owed replies
    // stay.
    m_nBytes = 0;
}
