#pragma once
// Linux members of the channel classes (included by device/Device.h).
//
// The usblp driver lets a device be open only once at a time, so the
// channel keeps one read/write descriptor; an eventfd carries the abort.

#include <string>

// An eventfd used as an automatic-reset event: Set signals it, Take clears
// it and reports whether it was signalled.
class CEvent {
public:
    // CResourceException when no eventfd can be made.
    CEvent();
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    int Fd() const noexcept { return m_fd; }
    bool Set() noexcept;
    bool Take() noexcept;

private:
    int m_fd;
};

struct SDeviceHandles {
    // The device's one descriptor, -1 when closed.
    int m_fd = -1;
};

struct SUsbDeviceEvents {
    CEvent m_evtAbort;
};

// Opens the node that a channel path leads to, for reading and writing:
// an interface path of the installed source or of a present usblp device
// opens its node; any other path is opened as it stands (a device node, or
// a local seqpacket socket, which the simulated machine listens on). -1
// when nothing can be opened.
int OpenDeviceNode(const std::wstring& strPath);

// The /dev node of the present usblp device whose interface path is
// strInterface; empty when there is none.
std::string UdevNodeFor(const std::wstring& strInterface);
