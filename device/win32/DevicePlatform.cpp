// The channel and the interface listing on Windows: two handles to the
// interface (synchronous write, overlapped read), events for the
// time-limited read, a watchdog that bounds a write, and SetupAPI for the
// present USB printers.

#include "device/DevicePlatform.h"

#include "device/Device.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "device/InterfaceSource.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <utility>

#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// A Win32 event owned for its whole life.
class CEvent {
public:
    // CErrorMessage(MSG_CHANNEL_SIGNAL) when the event cannot be created.
    explicit CEvent(bool bManualReset) : m_hEvent(::CreateEventW(nullptr, bManualReset ? TRUE : FALSE, FALSE, nullptr))
    {
        if (m_hEvent == nullptr) {
            throw CErrorMessage(MSG_CHANNEL_SIGNAL);
        }
    }
    ~CEvent() { ::CloseHandle(m_hEvent); }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    HANDLE Handle() const noexcept { return m_hEvent; }
    bool Set() noexcept { return ::SetEvent(m_hEvent) != FALSE; }
    bool Reset() noexcept { return ::ResetEvent(m_hEvent) != FALSE; }

private:
    HANDLE m_hEvent;
};

// Bounding a synchronous write.
//
// The write handle stays synchronous: a write returns only once the driver
// has taken the bytes, so success means the machine has them. The one way
// to end such a write from outside is CancelSynchronousIo on the writing
// thread; a thread-pool timer does that once the bound has passed (the
// write then fails with ERROR_OPERATION_ABORTED). An overlapped write
// handle with a timed wait would end it too, but would change what the
// handle is for every write.
//
// The timer repeats every WRITE_ALARM_REPEAT_MS after the bound, so a
// cancel that comes before the write has reached the driver (it finds
// nothing to cancel) is followed by one that ends it. The lock and the
// deadline keep a late callback from cancelling anything but the write it
// was armed for.
constexpr DWORD WRITE_ALARM_REPEAT_MS = 50;

class CWriteWatchdog {
public:
    CWriteWatchdog() : m_pTimer(::CreateThreadpoolTimer(OnTimer, this, nullptr)) {}
    ~CWriteWatchdog()
    {
        if (m_pTimer != nullptr) {
            ::SetThreadpoolTimer(m_pTimer, nullptr, 0, 0);
            ::WaitForThreadpoolTimerCallbacks(m_pTimer, TRUE);
            ::CloseThreadpoolTimer(m_pTimer);
        }
        if (m_hThread != nullptr) {
            ::CloseHandle(m_hThread);
        }
    }
    CWriteWatchdog(const CWriteWatchdog&) = delete;
    CWriteWatchdog& operator=(const CWriteWatchdog&) = delete;

    // Starts the bound for one write on the calling thread; false when
    // there is no timer or the thread cannot be named.
    bool Arm(std::chrono::milliseconds msBound) noexcept
    {
        if (m_pTimer == nullptr) {
            return false;
        }
        const DWORD dwThread = ::GetCurrentThreadId();
        if (m_hThread == nullptr || m_dwThread != dwThread) {
            // CancelSynchronousIo needs THREAD_TERMINATE.
            HANDLE hThread = ::OpenThread(THREAD_TERMINATE, FALSE, dwThread);
            if (hThread == nullptr) {
                return false;
            }
            ::AcquireSRWLockExclusive(&m_lock);
            std::swap(hThread, m_hThread);
            m_dwThread = dwThread;
            ::ReleaseSRWLockExclusive(&m_lock);
            if (hThread != nullptr) {
                ::CloseHandle(hThread);
            }
        }
        if (msBound < std::chrono::milliseconds(1)) {
            msBound = std::chrono::milliseconds(1);
        }
        ::AcquireSRWLockExclusive(&m_lock);
        m_bArmed = true;
        m_qwDeadline = ::GetTickCount64() + static_cast<ULONGLONG>(msBound.count());
        ::ReleaseSRWLockExclusive(&m_lock);
        // Negative: relative, in 100 ns units.
        ULARGE_INTEGER due;
        due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(msBound.count()) * 10000);
        FILETIME ftDue{due.LowPart, due.HighPart};
        ::SetThreadpoolTimer(m_pTimer, &ftDue, WRITE_ALARM_REPEAT_MS, 0);
        return true;
    }
    void Disarm() noexcept
    {
        ::AcquireSRWLockExclusive(&m_lock);
        m_bArmed = false;
        ::ReleaseSRWLockExclusive(&m_lock);
        ::SetThreadpoolTimer(m_pTimer, nullptr, 0, 0);
    }

private:
    static void CALLBACK OnTimer(PTP_CALLBACK_INSTANCE, void* pContext, PTP_TIMER) noexcept
    {
        auto* pThis = static_cast<CWriteWatchdog*>(pContext);
        ::AcquireSRWLockExclusive(&pThis->m_lock);
        // A timer may fire a tick early; the repeat comes back.
        if (pThis->m_bArmed && ::GetTickCount64() >= pThis->m_qwDeadline) {
            ::CancelSynchronousIo(pThis->m_hThread);
        }
        ::ReleaseSRWLockExclusive(&pThis->m_lock);
    }

    PTP_TIMER m_pTimer;
    SRWLOCK m_lock = SRWLOCK_INIT;
    HANDLE m_hThread = nullptr;
    DWORD m_dwThread = 0;
    bool m_bArmed = false;
    ULONGLONG m_qwDeadline = 0;
};

// A busy device and a forbidden one read alike in "Failed to OPEN": this
// line tells them apart.
std::wstring OpenFailureLine(const std::wstring& strWhat, DWORD dwError)
{
    wchar_t* pszText = nullptr;
    const DWORD cch =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, dwError, 0, reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
    std::wstring strText = cch > 0 && pszText != nullptr ? std::wstring(pszText, cch) : L"unknown error";
    if (pszText != nullptr) {
        ::LocalFree(pszText);
    }
    // The system's text ends in a full stop and a line break.
    while (!strText.empty() &&
           (strText.back() == L'\n' || strText.back() == L'\r' || strText.back() == L' ' || strText.back() == L'.')) {
        strText.pop_back();
    }
    return L"[ERROR] Cannot open " + strWhat + L": " + strText + L" (error " + std::to_wstring(dwError) + L").\n";
}

void CloseAndClear(HANDLE& h) noexcept
{
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
}

}  // namespace

// How long an ended read may take to come back from its cancel.
constexpr DWORD READ_CANCEL_WAIT_MS = 2000;

struct CUsbChannel::Impl {
    HANDLE hWrite = INVALID_HANDLE_VALUE;
    HANDLE hRead = INVALID_HANDLE_VALUE;
    // The line of the last failed open.
    std::wstring strOpenFailure;
    // Made on the first write.
    std::unique_ptr<CWriteWatchdog> pWatchdog;
    // Completion of the overlapped read: manual reset.
    CEvent evtReadDone{true};
    // Set by Abort, taken by a waiting read: automatic reset.
    CEvent evtAbort{false};
    // The one read request and its bytes belong to the channel, not to the
    // caller, so a request that does not come back from its cancel in time
    // writes into nothing the caller still uses.
    OVERLAPPED ov{};
    std::vector<std::uint8_t> arrBuffer;
    // A request that did not come back in time is still out.
    bool bReadOut = false;
};

CUsbChannel::CUsbChannel() : m_pImpl(std::make_unique<Impl>()) {}

CUsbChannel::~CUsbChannel()
{
    // The handles go before the events; closing the read handle ends its
    // request.
    Close();
    if (m_pImpl->bReadOut &&
        ::WaitForSingleObject(m_pImpl->evtReadDone.Handle(), READ_CANCEL_WAIT_MS) != WAIT_OBJECT_0) {
        // The system still holds the record and the buffer: they must
        // outlive the request, so they are left to the process.
        static_cast<void>(m_pImpl.release());
    }
}

void CUsbChannel::Close()
{
    CloseAndClear(m_pImpl->hWrite);
    CloseAndClear(m_pImpl->hRead);
}

bool CUsbChannel::IsOpen() const
{
    return m_pImpl->hWrite != INVALID_HANDLE_VALUE && m_pImpl->hRead != INVALID_HANDLE_VALUE;
}

bool CUsbChannel::WriteSome(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t& dwTaken,
                            std::chrono::milliseconds msBound)
{
    dwTaken = 0;
    if (m_pImpl->hWrite == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (!m_pImpl->pWatchdog) {
        m_pImpl->pWatchdog = std::make_unique<CWriteWatchdog>();
    }
    CWriteWatchdog& watchdog = *m_pImpl->pWatchdog;
    if (!watchdog.Arm(msBound)) {
        // Without a bound the write could block for ever.
        return false;
    }
    DWORD dwWritten = 0;
    const BOOL bOk = ::WriteFile(m_pImpl->hWrite, pData, dwLength, &dwWritten, nullptr);
    watchdog.Disarm();
    dwTaken = dwWritten;
    return bOk != FALSE;
}

bool CUsbChannel::Open(const wchar_t* pszPath)
{
    m_strPath = pszPath != nullptr ? pszPath : L"";
    Close();
    m_pImpl->strOpenFailure.clear();
    const std::wstring strNode = SourceNodeFor(m_strPath);
    // The machine is the channel's alone: the write handle shares reading
    // only (for the read handle), the read handle shares writing only (for
    // the write handle), so no other open for reading or writing, of
    // another copy or another program, can be made while both are open.
    m_pImpl->hWrite = ::CreateFileW(strNode.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_pImpl->hWrite == INVALID_HANDLE_VALUE) {
        m_pImpl->strOpenFailure = OpenFailureLine(strNode, ::GetLastError());
        return false;
    }
    // On failure the write handle stays open (half-open) until Close.
    m_pImpl->hRead = ::CreateFileW(strNode.c_str(), GENERIC_READ, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_pImpl->hRead == INVALID_HANDLE_VALUE) {
        m_pImpl->strOpenFailure = OpenFailureLine(strNode, ::GetLastError());
        return false;
    }
    return true;
}

std::wstring CUsbChannel::OpenFailureText() const
{
    return m_pImpl->strOpenFailure;
}

bool CUsbChannel::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount)
{
    *pdwCount = 0;
    Impl& impl = *m_pImpl;
    if (impl.bReadOut) {
        // An earlier request never came back: until it does, no other.
        if (::WaitForSingleObject(impl.evtReadDone.Handle(), 0) != WAIT_OBJECT_0) {
            return false;
        }
        impl.bReadOut = false;
    }
    if (impl.arrBuffer.size() < dwCapacity) {
        try {
            impl.arrBuffer.resize(dwCapacity);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    CEvent& evtReadDone = impl.evtReadDone;
    evtReadDone.Reset();
    impl.ov = OVERLAPPED{};
    impl.ov.hEvent = evtReadDone.Handle();
    DWORD dwRead = 0;
    const auto TakeBytes = [&](DWORD dwCount) {
        std::copy_n(impl.arrBuffer.data(), dwCount, static_cast<std::uint8_t*>(pBuffer));
        *pdwCount = dwCount;
        return true;
    };
    if (::ReadFile(m_pImpl->hRead, impl.arrBuffer.data(), dwCapacity, &dwRead, &impl.ov)) {
        return TakeBytes(dwRead);
    }
    if (::GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    // The lower index wins when both are signalled: a completion beats an
    // abort, which then stays set for the next read that waits.
    const HANDLE arrEvents[2] = {evtReadDone.Handle(), impl.evtAbort.Handle()};
    ++m_nReadWaits;  // the request is out: what comes now completes it
    const DWORD dwWait = ::WaitForMultipleObjects(2, arrEvents, FALSE, m_dwReadTimeout);
    if (dwWait == WAIT_OBJECT_0) {
        if (!::GetOverlappedResult(m_pImpl->hRead, &impl.ov, &dwRead, TRUE)) {
            return false;
        }
        return TakeBytes(dwRead);
    }
    // Abort, time-out or a failed wait: cancel this one request (other
    // I/O on the handle is not ours to end) and let it come back, for a
    // bounded time.
    ::CancelIoEx(m_pImpl->hRead, &impl.ov);
    if (::WaitForSingleObject(evtReadDone.Handle(), READ_CANCEL_WAIT_MS) != WAIT_OBJECT_0) {
        impl.bReadOut = true;
        return false;
    }
    // It may have completed before the cancel reached it: its bytes were
    // taken from the machine, so they are the caller's.
    if (::GetOverlappedResult(m_pImpl->hRead, &impl.ov, &dwRead, FALSE)) {
        if (dwWait == WAIT_OBJECT_0 + 1) {
            // The completion wins; the abort stays for the next wait.
            impl.evtAbort.Set();
        }
        return TakeBytes(dwRead);
    }
    return false;
}

bool CUsbChannel::Abort()
{
    return m_pImpl->evtAbort.Set();
}

namespace {

// GUID_DEVINTERFACE_USBPRINT
constexpr GUID USBPRINT_CLASS = {0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

struct DevInfoCloser {
    void operator()(HDEVINFO hInfo) const noexcept { ::SetupDiDestroyDeviceInfoList(hInfo); }
};

}  // namespace

std::vector<std::wstring> EnumDeviceInterfaces()
{
    std::vector<std::wstring> listPaths;
    HDEVINFO hRaw = ::SetupDiGetClassDevsW(&USBPRINT_CLASS, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (hRaw == INVALID_HANDLE_VALUE) {
        return listPaths;
    }
    std::unique_ptr<void, DevInfoCloser> hInfo(hRaw);
    for (DWORD dwIndex = 0;; ++dwIndex) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!::SetupDiEnumDeviceInterfaces(hRaw, nullptr, &USBPRINT_CLASS, dwIndex, &data)) {
            break;
        }
        DWORD cbDetail = 0;
        ::SetupDiGetDeviceInterfaceDetailW(hRaw, &data, nullptr, 0, &cbDetail, nullptr);
        // No size, or less than the fixed part: pass the interface over.
        if (cbDetail < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
            continue;
        }
        std::unique_ptr<std::byte[]> pBlock(new (std::nothrow) std::byte[cbDetail]());
        if (!pBlock) {
            continue;
        }
        auto* pDetail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(pBlock.get());
        pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!::SetupDiGetDeviceInterfaceDetailW(hRaw, &data, pDetail, cbDetail, nullptr, nullptr)) {
            continue;
        }
        std::wstring strPath(pDetail->DevicePath);
        CutInterfacePath(strPath);
        listPaths.push_back(std::move(strPath));
    }
    return listPaths;
}
