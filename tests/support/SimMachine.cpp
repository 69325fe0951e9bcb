// The parts of the simulated machine that do not depend on its transport.

#include "tests/support/SimMachine.h"

#include "tests/support/SimRecord.h"
#include "tests/support/SimRegistry.h"

// Forwards the test's calls to the shared record, which does its own locking, and wakes the
// transport where the record alone is not enough.
void CSimMachine::Plug()
{
    SimPlug(this);
}

void CSimMachine::Unplug()
{
    SimUnplug(this);
    // The restart is decided here, from the bytes taken since the previous unplug.
    m_pRecord->OnPowerOff();
}

std::vector<std::uint8_t> CSimMachine::Bytes() const
{
    return m_pRecord->Bytes();
}

std::vector<std::uint32_t> CSimMachine::WriteSizes() const
{
    return m_pRecord->WriteSizes();
}

std::size_t CSimMachine::ByteCount() const
{
    return m_pRecord->ByteCount();
}

std::size_t CSimMachine::Connections() const
{
    return m_pRecord->Connections();
}

bool CSimMachine::WaitForReplies(std::chrono::milliseconds msTimeout) const
{
    return m_pRecord->WaitForReplies(msTimeout);
}

bool CSimMachine::WaitForBytes(std::size_t n, std::chrono::milliseconds msTimeout) const
{
    return m_pRecord->WaitForBytes(n, msTimeout);
}

bool CSimMachine::WaitForConnected(bool bConnected, std::chrono::milliseconds msTimeout) const
{
    // The ticket must exist before the wake, or the woken transport could miss it and the wait
    // would run to its time-out.
    const std::uint64_t nTicket = m_pRecord->RequestSync();
    WakeTransport();
    return m_pRecord->WaitForConnected(bConnected, static_cast<int>(SIM_CONNECTIONS_PER_OPEN), nTicket, msTimeout);
}

void CSimMachine::Resume()
{
    // Lifted before the wake, so the transport already finds the new allowance when it looks.
    m_pRecord->Resume();
    WakeTransport();
}

void CSimMachine::ClearRecord()
{
    m_pRecord->Clear();
}
