#pragma once
// Windows members of the channel classes (included by device/Device.h):
// two handles to the interface (synchronous write, overlapped read) and
// the two events of the overlapped read.

#include <windows.h>

// A Win32 event owned for its whole life.
class CEvent {
public:
    // CResourceException when the event cannot be created.
    explicit CEvent(bool bManualReset);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    HANDLE Handle() const noexcept { return m_hEvent; }
    bool Set() noexcept { return ::SetEvent(m_hEvent) != FALSE; }
    bool Reset() noexcept { return ::ResetEvent(m_hEvent) != FALSE; }

private:
    HANDLE m_hEvent;
};

struct SDeviceHandles {
    HANDLE m_hWrite = INVALID_HANDLE_VALUE;
    HANDLE m_hRead = INVALID_HANDLE_VALUE;
};

struct SUsbDeviceEvents {
    // Completion of the overlapped read: manual reset.
    CEvent m_evtReadDone{true};
    // Set by Abort, taken by a waiting read: automatic reset.
    CEvent m_evtAbort{false};
};
