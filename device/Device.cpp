#include "device/Device.h"

namespace {
// Offers the whole remainder until every byte was taken.
bool WriteLoop(const std::uint8_t* pBytes, std::uint32_t dwLength, const FWriteSome& fnWriteSome)
{
    std::uint32_t dwSent = 0;
    unsigned nEmpty = 0;
    while (dwSent < dwLength) {
        std::uint32_t dwTaken = 0;
        if (!fnWriteSome(pBytes + dwSent, dwLength - dwSent, dwTaken)) {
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

bool WriteAll(const void* pData, std::uint32_t dwLength, const FWriteSome& fnWriteSome)
{
    const auto* pBytes = static_cast<const std::uint8_t*>(pData);
    if (dwLength == 0 || dwLength % 64 != 0) {
        return WriteLoop(pBytes, dwLength, fnWriteSome);
    }
    // A transfer of a multiple of the packet size must end with a short
    // packet, or the machine waits for more: send the last byte on its own.
    return WriteLoop(pBytes, dwLength - 1, fnWriteSome) && WriteLoop(pBytes + dwLength - 1, 1, fnWriteSome);
}

std::chrono::milliseconds CUsbChannel::WriteBound() const noexcept
{
    const std::chrono::milliseconds msProcess(g_WriteStallTimeout.Get());
    return m_msWriteBound > std::chrono::milliseconds(0) && m_msWriteBound < msProcess ? m_msWriteBound : msProcess;
}

bool CUsbChannel::Write(const void* pData, std::uint32_t dwLength)
{
    return WriteAll(pData, dwLength,
                    [this](const std::uint8_t* pBytes, std::uint32_t dwOffered, std::uint32_t& dwTaken) {
                        return WriteSome(pBytes, dwOffered, dwTaken);
                    });
}
