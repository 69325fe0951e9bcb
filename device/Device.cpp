#include "device/Device.h"

namespace {
using Clock = std::chrono::steady_clock;

// Offers the whole remainder until every byte was taken, by tpEnd.
bool WriteLoop(const std::uint8_t* pBytes, std::uint32_t dwLength, const FWriteSome& fnWriteSome,
               Clock::time_point tpEnd)
{
    std::uint32_t dwSent = 0;
    unsigned nEmpty = 0;
    while (dwSent < dwLength) {
        const auto msLeft = std::chrono::ceil<std::chrono::milliseconds>(tpEnd - Clock::now());
        if (msLeft <= std::chrono::milliseconds::zero()) {
            return false;
        }
        std::uint32_t dwTaken = 0;
        if (!fnWriteSome(pBytes + dwSent, dwLength - dwSent, dwTaken, msLeft)) {
            return false;
        }
        if (dwTaken == 0) {
            if (++nEmpty >= MAX_EMPTY_WRITES) {
                return false;
            }
            continue;
        }
        nEmpty = 0;
        // A platform that claims more than it was offered took the rest.
        dwSent += dwTaken < dwLength - dwSent ? dwTaken : dwLength - dwSent;
    }
    return true;
}
}  // namespace

bool WriteAll(const void* pData, std::uint32_t dwLength, const FWriteSome& fnWriteSome,
              std::chrono::milliseconds msBound)
{
    const auto* pBytes = static_cast<const std::uint8_t*>(pData);
    const Clock::time_point tpEnd = Clock::now() + msBound;
    if (dwLength == 0 || dwLength % 64 != 0) {
        return WriteLoop(pBytes, dwLength, fnWriteSome, tpEnd);
    }
    // A transfer of a multiple of the packet size must end with a short
    // packet, or the machine waits for more: send the last byte on its own.
    return WriteLoop(pBytes, dwLength - 1, fnWriteSome, tpEnd) &&
           WriteLoop(pBytes + dwLength - 1, 1, fnWriteSome, tpEnd);
}

std::chrono::milliseconds CUsbChannel::WriteBound() const noexcept
{
    const std::chrono::milliseconds msProcess(g_WriteStallTimeout.Get());
    return m_msWriteBound > std::chrono::milliseconds(0) && m_msWriteBound < msProcess ? m_msWriteBound : msProcess;
}

bool CUsbChannel::Write(const void* pData, std::uint32_t dwLength)
{
    std::chrono::milliseconds msBound = WriteBound();
    if (m_tpWriteDeadline != Clock::time_point::max()) {
        const auto msLeft = std::chrono::ceil<std::chrono::milliseconds>(m_tpWriteDeadline - Clock::now());
        msBound = msLeft < msBound ? msLeft : msBound;
    }
    return WriteAll(
        pData, dwLength,
        [this](const std::uint8_t* pBytes, std::uint32_t dwOffered, std::uint32_t& dwTaken,
               std::chrono::milliseconds msLeft) { return WriteSome(pBytes, dwOffered, dwTaken, msLeft); },
        msBound);
}
