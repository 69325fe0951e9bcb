/*
 * Holds a device as two handles to one node: a synchronous one for writing and an overlapped one
 * for reading. Open must succeed before data moves, and Close drops both handles. A read on the
 * USB device waits for its completion event, the abort event or the time-out, so Abort can end it
 * from another thread.
 */
#include "device/Device.h"

#include "device/ErrorMessage.h"
#include "device/InterfaceSource.h"

// Throwing here means a constructed event has a valid handle, so the destructor closes it without
// a test.
CEvent::CEvent(bool bManualReset) : m_hEvent(::CreateEventW(nullptr, bManualReset ? TRUE : FALSE, FALSE, nullptr))
{
    if (m_hEvent == nullptr) {
        throw CResourceException("CreateEventW");
    }
}

CEvent::~CEvent()
{
    ::CloseHandle(m_hEvent);
}

// Each handle is marked invalid once closed, so a repeated call or a half-open device does no
// harm.
void CDevice::Close()
{
    if (m_hWrite != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hWrite);
        m_hWrite = INVALID_HANDLE_VALUE;
    }
    if (m_hRead != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hRead);
        m_hRead = INVALID_HANDLE_VALUE;
    }
}

// A half-open device counts as not open, although its write handle is still held.
bool CDevice::IsOpen() const
{
    return m_hWrite != INVALID_HANDLE_VALUE && m_hRead != INVALID_HANDLE_VALUE;
}

bool CDevice::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount)
{
    DWORD dwRead = 0;
    const BOOL bOk = ::ReadFile(m_hRead, pBuffer, dwCapacity, &dwRead, nullptr);
    *pdwCount = dwRead;
    return bOk != FALSE;
}

// dwTaken is set even on failure and may be less than dwLength, so the caller has to go on from
// there.
bool CDevice::WriteSome(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t& dwTaken)
{
    DWORD dwWritten = 0;
    const BOOL bOk = ::WriteFile(m_hWrite, pData, dwLength, &dwWritten, nullptr);
    dwTaken = dwWritten;
    return bOk != FALSE;
}

CUsbDevice::CUsbDevice() = default;

CUsbDevice::~CUsbDevice()
{
    // The handles go before the events.
    Close();
}

bool CUsbDevice::Open(const wchar_t* pszPath)
{
    m_strPath = pszPath != nullptr ? pszPath : L"";
    // Tests either handle rather than IsOpen, so that a half-open device is closed as well.
    if (m_hWrite != INVALID_HANDLE_VALUE || m_hRead != INVALID_HANDLE_VALUE) {
        Close();
    }
    const std::wstring strNode = SourceNodeFor(m_strPath);
    m_hWrite = ::CreateFileW(strNode.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hWrite == INVALID_HANDLE_VALUE) {
        return false;
    }
    // On failure the write handle stays open (half-open) until Close.
    m_hRead = ::CreateFileW(strNode.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_hRead != INVALID_HANDLE_VALUE;
}

// The count stays 0 whenever this returns false.
bool CUsbDevice::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount)
{
    *pdwCount = 0;
    m_evtReadDone.Reset();
    OVERLAPPED ov{};
    ov.hEvent = m_evtReadDone.Handle();
    DWORD dwRead = 0;
    if (::ReadFile(m_hRead, pBuffer, dwCapacity, &dwRead, &ov)) {
        *pdwCount = dwRead;
        return true;
    }
    // Any other error means no request is pending, so the local overlapped record may go at once.
    if (::GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    // The lower index wins when both are signalled: a completion beats an
    // abort, which then stays set for the next read that waits.
    const HANDLE arrEvents[2] = {m_evtReadDone.Handle(), m_evtAbort.Handle()};
    const DWORD dwWait = ::WaitForMultipleObjects(2, arrEvents, FALSE, m_dwReadTimeout);
    if (dwWait == WAIT_OBJECT_0) {
        if (!::GetOverlappedResult(m_hRead, &ov, &dwRead, TRUE)) {
            return false;
        }
        *pdwCount = dwRead;
        return true;
    }
    // Abort, time-out or a failed wait: the read must end before the
    // caller's buffer and the overlapped record go away.
    ::CancelIo(m_hRead);
    ::WaitForSingleObject(m_evtReadDone.Handle(), INFINITE);
    return false;
}

// The event holds a single signal: two aborts before a read waits end just one read.
bool CUsbDevice::Abort()
{
    return m_evtAbort.Set();
}
