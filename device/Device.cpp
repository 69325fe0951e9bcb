#include "device/Device.h"

#include "device/Discovery.h"

#include <atomic>

namespace {
// 64-bit: a cut to 32 bits would turn a long bound into a short one.
std::atomic<std::chrono::milliseconds::rep> g_msWriteStall{WRITE_STALL_TIMEOUT.count()};
}

void SetWriteStallTimeout(std::chrono::milliseconds msBound) noexcept
{
    g_msWriteStall.store(msBound.count(), std::memory_order_relaxed);
}

std::chrono::milliseconds GetWriteStallTimeout() noexcept
{
    return std::chrono::milliseconds(g_msWriteStall.load(std::memory_order_relaxed));
}

std::chrono::milliseconds CDevice::WriteBound() const noexcept
{
    const std::chrono::milliseconds msProcess = GetWriteStallTimeout();
    return m_msWriteBound > std::chrono::milliseconds(0) && m_msWriteBound < msProcess ? m_msWriteBound : msProcess;
}

bool CDevice::Open(const wchar_t* pszPath)
{
    m_strPath = pszPath != nullptr ? pszPath : L"";
    return true;
}

bool CDevice::Write(const void* pData, std::uint32_t dwLength)
{
    const auto* pBytes = static_cast<const std::uint8_t*>(pData);
    std::uint32_t dwSent = 0;
    unsigned nEmpty = 0;
    while (dwSent < dwLength) {
        std::uint32_t dwTaken = 0;
        if (!WriteSome(pBytes + dwSent, dwLength - dwSent, dwTaken)) {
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

bool CUsbDevice::Write(const void* pData, std::uint32_t dwLength)
{
    if (dwLength == 0 || dwLength % 64 != 0) {
        return CDevice::Write(pData, dwLength);
    }
    // A transfer of a multiple of the packet size must end with a short
    // packet, or the machine waits for more: send the last byte on its own.
    const auto* pBytes = static_cast<const std::uint8_t*>(pData);
    if (!CDevice::Write(pBytes, dwLength - 1)) {
        return false;
    }
    return CDevice::Write(pBytes + dwLength - 1, 1);
}

void CUsbDevice::Enumerate(std::vector<std::wstring>& listPaths)
{
    listPaths.clear();
    listPaths = FilterUsbPaths(ListInterfacePaths(), m_dwVendorId, m_dwProductId);
}
