#include "tests/support/DebugCapture.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

// OutputDebugStringW without a debugger hands its text over through the
// shared "DBWIN_BUFFER" block and its two events; this listens there.
// The block is shared by every process of the session, so one capture
// runs at a time (a named mutex) and keeps only this process's texts.
struct CDebugCapture::Impl {
    HANDLE hMutex = nullptr;
    HANDLE hBufferReady = nullptr;
    HANDLE hDataReady = nullptr;
    HANDLE hMapping = nullptr;
    const char* pView = nullptr;
    std::atomic<bool> bStop{false};
    std::thread thread;
    std::string strBytes;
    std::wstring strText;
    bool bDone = false;
};

CDebugCapture::CDebugCapture() : m_pImpl(std::make_unique<Impl>())
{
    Impl& impl = *m_pImpl;
    impl.hMutex = ::CreateMutexW(nullptr, FALSE, L"quelt-debug-capture");
    if (impl.hMutex == nullptr) {
        throw std::runtime_error("debug output capture");
    }
    ::WaitForSingleObject(impl.hMutex, INFINITE);
    impl.hBufferReady = ::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    impl.hDataReady = ::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    impl.hMapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
    if (impl.hBufferReady == nullptr || impl.hDataReady == nullptr || impl.hMapping == nullptr) {
        throw std::runtime_error("debug output capture");
    }
    impl.pView = static_cast<const char*>(::MapViewOfFile(impl.hMapping, FILE_MAP_READ, 0, 0, 0));
    if (impl.pView == nullptr) {
        throw std::runtime_error("debug output capture");
    }
    impl.thread = std::thread([&impl] {
        ::SetEvent(impl.hBufferReady);
        for (;;) {
            // After the stop, keep taking texts until none comes for a while.
            if (::WaitForSingleObject(impl.hDataReady, 100) == WAIT_OBJECT_0) {
                // A process id, then the zero-terminated text.
                DWORD dwProcess = 0;
                std::memcpy(&dwProcess, impl.pView, sizeof dwProcess);
                if (dwProcess == ::GetCurrentProcessId()) {
                    impl.strBytes.append(impl.pView + sizeof(DWORD), ::strnlen(impl.pView + sizeof(DWORD), 4096 - sizeof(DWORD)));
                }
                ::SetEvent(impl.hBufferReady);
            } else if (impl.bStop.load()) {
                return;
            }
        }
    });
}

CDebugCapture::~CDebugCapture()
{
    Text();
    Impl& impl = *m_pImpl;
    ::UnmapViewOfFile(impl.pView);
    ::CloseHandle(impl.hMapping);
    ::CloseHandle(impl.hDataReady);
    ::CloseHandle(impl.hBufferReady);
    ::CloseHandle(impl.hMutex);
}

std::wstring CDebugCapture::Text()
{
    Impl& impl = *m_pImpl;
    if (!impl.bDone) {
        impl.bDone = true;
        impl.bStop.store(true);
        impl.thread.join();
        ::ReleaseMutex(impl.hMutex);
        const int cch = ::MultiByteToWideChar(CP_ACP, 0, impl.strBytes.data(), static_cast<int>(impl.strBytes.size()), nullptr, 0);
        impl.strText.assign(static_cast<std::size_t>(cch > 0 ? cch : 0), L'\0');
        if (cch > 0) {
            ::MultiByteToWideChar(CP_ACP, 0, impl.strBytes.data(), static_cast<int>(impl.strBytes.size()), impl.strText.data(), cch);
        }
    }
    return impl.strText;
}
