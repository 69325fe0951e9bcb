// The channel and the interface listing on Windows: two handles to the
// interface (synchronous write, overlapped read), events for the
// time-limited read, and SetupAPI for the present USB printers.

#include "device/DevicePlatform.h"

#include "device/Device.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "device/InterfaceSource.h"

#include <windows.h>
#include <setupapi.h>

#include <cstddef>
#include <memory>

namespace {

// A Win32 event owned for its whole life.
class CEvent {
public:
    // CResourceException when the event cannot be created.
    explicit CEvent(bool bManualReset)
        : m_hEvent(::CreateEventW(nullptr, bManualReset ? TRUE : FALSE, FALSE, nullptr))
    {
        if (m_hEvent == nullptr) {
            throw CResourceException("CreateEventW");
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

void CloseAndClear(HANDLE& h) noexcept
{
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
}

} // namespace

struct CDevice::Impl {
    HANDLE hWrite = INVALID_HANDLE_VALUE;
    HANDLE hRead = INVALID_HANDLE_VALUE;
};

struct CUsbDevice::Events {
    // Completion of the overlapped read: manual reset.
    CEvent evtReadDone{true};
    // Set by Abort, taken by a waiting read: automatic reset.
    CEvent evtAbort{false};
};

CDevice::CDevice() : m_pImpl(std::make_unique<Impl>()) {}

CDevice::~CDevice()
{
    CDevice::Close();
}

void CDevice::Close()
{
    CloseAndClear(m_pImpl->hWrite);
    CloseAndClear(m_pImpl->hRead);
}

bool CDevice::IsOpen() const
{
    return m_pImpl->hWrite != INVALID_HANDLE_VALUE && m_pImpl->hRead != INVALID_HANDLE_VALUE;
}

bool CDevice::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount)
{
    *pdwCount = 0;
    // The read handle is overlapped: a read on it needs its own record and
    // event, and waits for its completion here.
    HANDLE hDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (hDone == nullptr) {
        return false;
    }
    OVERLAPPED ov{};
    ov.hEvent = hDone;
    DWORD dwRead = 0;
    BOOL bOk = ::ReadFile(m_pImpl->hRead, pBuffer, dwCapacity, &dwRead, &ov);
    if (!bOk && ::GetLastError() == ERROR_IO_PENDING) {
        bOk = ::GetOverlappedResult(m_pImpl->hRead, &ov, &dwRead, TRUE);
    }
    ::CloseHandle(hDone);
    if (!bOk) {
        return false;
    }
    *pdwCount = dwRead;
    return true;
}

bool CDevice::WriteSome(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t& dwTaken)
{
    DWORD dwWritten = 0;
    const BOOL bOk = ::WriteFile(m_pImpl->hWrite, pData, dwLength, &dwWritten, nullptr);
    dwTaken = dwWritten;
    return bOk != FALSE;
}

CUsbDevice::CUsbDevice() : m_pEvents(std::make_unique<Events>()) {}

CUsbDevice::~CUsbDevice()
{
    // The handles go before the events.
    Close();
}

bool CUsbDevice::Open(const wchar_t* pszPath)
{
    m_strPath = pszPath != nullptr ? pszPath : L"";
    if (m_pImpl->hWrite != INVALID_HANDLE_VALUE || m_pImpl->hRead != INVALID_HANDLE_VALUE) {
        Close();
    }
    const std::wstring strNode = SourceNodeFor(m_strPath);
    m_pImpl->hWrite = ::CreateFileW(strNode.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_pImpl->hWrite == INVALID_HANDLE_VALUE) {
        return false;
    }
    // On failure the write handle stays open (half-open) until Close.
    m_pImpl->hRead = ::CreateFileW(strNode.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_pImpl->hRead != INVALID_HANDLE_VALUE;
}

bool CUsbDevice::Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount)
{
    *pdwCount = 0;
    CEvent& evtReadDone = m_pEvents->evtReadDone;
    evtReadDone.Reset();
    OVERLAPPED ov{};
    ov.hEvent = evtReadDone.Handle();
    DWORD dwRead = 0;
    if (::ReadFile(m_pImpl->hRead, pBuffer, dwCapacity, &dwRead, &ov)) {
        *pdwCount = dwRead;
        return true;
    }
    if (::GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    // The lower index wins when both are signalled: a completion beats an
    // abort, which then stays set for the next read that waits.
    const HANDLE arrEvents[2] = {evtReadDone.Handle(), m_pEvents->evtAbort.Handle()};
    const DWORD dwWait = ::WaitForMultipleObjects(2, arrEvents, FALSE, m_dwReadTimeout);
    if (dwWait == WAIT_OBJECT_0) {
        if (!::GetOverlappedResult(m_pImpl->hRead, &ov, &dwRead, TRUE)) {
            return false;
        }
        *pdwCount = dwRead;
        return true;
    }
    // Abort, time-out or a failed wait: the read must end before the
    // caller's buffer and the overlapped record go away.
    ::CancelIo(m_pImpl->hRead);
    ::WaitForSingleObject(evtReadDone.Handle(), INFINITE);
    return false;
}

bool CUsbDevice::Abort()
{
    return m_pEvents->evtAbort.Set();
}

namespace {

// GUID_DEVINTERFACE_USBPRINT
constexpr GUID USBPRINT_CLASS = {0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

struct DevInfoCloser {
    void operator()(HDEVINFO hInfo) const noexcept { ::SetupDiDestroyDeviceInfoList(hInfo); }
};

} // namespace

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
