/*
 * Reads and writes a device through one descriptor, with a time limit and an abort on the USB
 * read. CUsbDevice::Read polls the device together with an eventfd that Abort signals, and hands
 * over to the plain CDevice::Read once the device is ready. Failure is reported as false with a
 * count of zero.
 */
#include "device/Device.h"

#include "device/ErrorMessage.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

// Non-blocking, so that Take on an unsignalled event returns false instead of waiting.
CEvent::CEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0) {
        throw CResourceException("eventfd");
    }
}

CEvent::~CEvent()
{
    ::close(m_fd);
}

bool CEvent::Set() noexcept
{
    const std::uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(m_fd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
    // A counter already at its limit is still signalled.
    return n == sizeof one || (n < 0 && errno == EAGAIN);
}

// Reading an eventfd returns its counter and resets it to zero, so several Set calls before one
// Take count as a single signal.
bool CEvent::Take() noexcept
{
    std::uint64_t value = 0;
    ssize_t n;
    do {
        n = ::read(m_fd, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    return n == sizeof value;
}

void CDevice::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Marks the device closed, so a second Close does not close a descriptor number that may
        // since have been reused.
        m_fd = -1;
    }
}

bool CDevice::IsOpen() const
{
    return m_fd >= 0;
}

bool CDevice::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount)
{
    *pdwCount = 0;
    ssize_t n;
    do {
        n = ::read(m_fd, pBuffer, dwCapacity);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    *pdwCount = static_cast<std::uint32_t>(n);
    // End of file also arrives here: true with a count of 0.
    return true;
}

// May take fewer bytes than offered; dwTaken tells the caller how far to advance.
bool CDevice::WriteSome(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t& dwTaken)
{
    dwTaken = 0;
    ssize_t n;
    do {
        n = ::write(m_fd, pData, dwLength);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    dwTaken = static_cast<std::uint32_t>(n);
    return true;
}

CUsbDevice::CUsbDevice() = default;

CUsbDevice::~CUsbDevice()
{
    // The descriptor goes before the abort event.
    Close();
}

bool CUsbDevice::Open(const wchar_t* pszPath)
{
    m_strPath = pszPath != nullptr ? pszPath : L"";
    if (m_fd >= 0) {
        Close();
    }
    m_fd = OpenDeviceNode(m_strPath);
    return m_fd >= 0;
}

bool CUsbDevice::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount)
{
    using Clock = std::chrono::steady_clock;
    *pdwCount = 0;
    if (m_fd < 0) {
        return false;
    }
    const bool bInfinite = m_dwReadTimeout == READ_TIMEOUT_INFINITE;
    // A fixed end time, so that retries after a signal do not lengthen the wait. It goes unused
    // when the timeout is infinite.
    const Clock::time_point tpEnd = Clock::now() + std::chrono::milliseconds(m_dwReadTimeout);
    for (;;) {
        int nWaitMs = -1;
        if (!bInfinite) {
            // Rounded up: with 0.4 ms left poll waits 1 ms, where rounding down to 0 would make
            // the loop spin until the end time.
            const auto msLeft = std::chrono::ceil<std::chrono::milliseconds>(tpEnd - Clock::now()).count();
            nWaitMs = static_cast<int>(msLeft < 0 ? 0 : (msLeft > INT_MAX ? INT_MAX : msLeft));
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_evtAbort.Fd(), POLLIN, 0}};
        const int nReady = ::poll(fds, 2, nWaitMs);
        if (nReady < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // The device first: a completion beats an abort given at the same
        // moment, and the abort stays for the next read that must wait.
        if (fds[0].revents != 0) {
            if ((fds[0].revents & POLLNVAL) != 0) {
                return false;
            }
            // Ready: the plain read returns at once.
            return CDevice::Read(pBuffer, dwCapacity, pdwCount);
        }
        // If another reader has already taken the signal, Take fails and the loop waits on.
        if ((fds[1].revents & POLLIN) != 0 && m_evtAbort.Take()) {
            return false;
        }
        // The clock is checked again because a wait clamped to INT_MAX can run out before the end
        // time.
        if (nReady == 0 && !bInfinite && Clock::now() >= tpEnd) {
            // Nothing was started, so nothing is left in flight.
            return false;
        }
    }
}

// With no read waiting, the signal stays set and ends the next read that finds the device not
// ready.
bool CUsbDevice::Abort()
{
    return m_evtAbort.Set();
}
