#pragma once
// The byte channel to the cutting machine.
//
// CDevice is the abstract channel over one device path: it keeps the path
// and the platform handles, and gives the write-all loop, close and the
// open test. CUsbDevice is the one concrete channel: it opens a USB
// printer-class interface path, writes with the 64-byte rule, reads with a
// time-out and an abort signal, and carries the filter discovery uses.
//
// No channel operation raises: every failure is the boolean result alone.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Read time-out meaning "wait for as long as it takes".
inline constexpr std::uint32_t READ_TIMEOUT_INFINITE = 0xFFFFFFFFu;

// Successful writes that take no byte, in a row, before the write-all loop
// gives up: a device that keeps taking nothing would otherwise spin forever.
inline constexpr unsigned MAX_EMPTY_WRITES = 8;

// A platform write during which the machine takes nothing for this long
// fails like any failed write. A blocking write returns only once the
// device has taken the bytes, so a machine that stays connected but stops
// reading would otherwise hold the writing thread for ever.
inline constexpr std::chrono::milliseconds WRITE_STALL_TIMEOUT{30000};

// The bound every channel write keeps: WRITE_STALL_TIMEOUT unless a test
// shortened it. Set it before the write starts; it applies to writes on
// every thread.
void SetWriteStallTimeout(std::chrono::milliseconds msBound) noexcept;
std::chrono::milliseconds GetWriteStallTimeout() noexcept;

// Members marked "platform" are defined in device/<platform>/DevicePlatform.cpp
// (see device/DevicePlatform.h).
class CDevice {
public:
    CDevice();           // platform
    virtual ~CDevice();  // platform
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // Empties listPaths, then appends the present interface paths that the
    // channel's filter lets through, in enumeration order.
    virtual void Enumerate(std::vector<std::wstring>& listPaths) = 0;
    // The base stores the path (null as empty) and opens nothing.
    virtual bool Open(const wchar_t* pszPath);
    // Closes every handle; closing a closed channel does nothing. Platform.
    virtual void Close();
    // Offers the whole remainder until every byte was taken. A zero length
    // makes no platform call and succeeds; a failed platform write fails at
    // once (bytes already taken stay sent).
    virtual bool Write(const void* pData, std::uint32_t dwLength);
    // One plain blocking read. *pdwCount (never null) gets the bytes read.
    // Platform.
    virtual bool Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount);
    // Platform.
    virtual bool IsOpen() const;
    // Ends a read that waits, from any thread.
    virtual bool Abort() = 0;

    const std::wstring& Path() const noexcept { return m_strPath; }

    // This channel's own write bound; zero for none. Each write of the
    // channel keeps the shorter of it and GetWriteStallTimeout().
    std::chrono::milliseconds m_msWriteBound{0};

protected:
    // The bound a write of this channel keeps now.
    std::chrono::milliseconds WriteBound() const noexcept;

    // Platform primitive: one write of at most dwLength bytes from pData;
    // dwTaken gets what the platform took (possibly fewer, possibly 0).
    // Fails when the machine took nothing within WriteBound(). Platform.
    virtual bool WriteSome(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t& dwTaken);

    // The platform's handles; never null.
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    std::wstring m_strPath;
};

class CUsbDevice : public CDevice {
public:
    // Creates the events; CResourceException when the platform has none.
    // Platform.
    CUsbDevice();
    ~CUsbDevice() override;  // platform

    void Enumerate(std::vector<std::wstring>& listPaths) override;
    // Stores the path, closes what is open, then opens the interface path
    // (or a device node path) for reading and writing. Platform.
    bool Open(const wchar_t* pszPath) override;
    // Why the last Open failed, as one debugger line beginning "[ERROR] ":
    // what was opened and the system's reason (Linux: the errno text and
    // name, naming the udev rule that gives access on EACCES; Windows: the
    // system's text and error number). Empty after a successful Open.
    // Platform.
    std::wstring OpenFailureText() const;
    // The 64-byte rule: a length that is a positive multiple of 64 goes out
    // as L - 1 bytes and then a separate one-byte write, offered only when
    // the first part was taken whole.
    bool Write(const void* pData, std::uint32_t dwLength) override;
    // Waits at most m_dwReadTimeout ms for one read. A completion wins over
    // an abort signalled at the same moment (the abort stays pending for
    // the next read that has to wait), also one that comes while the read
    // is being ended; a time-out or an abort otherwise leaves no read in
    // flight and reports false with *pdwCount 0. Platform.
    bool Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount) override;
    // Signals the abort; it stays pending until a waiting read takes it.
    // Platform.
    bool Abort() override;

    // Filter of Enumerate; 0 means no filter.
    std::uint32_t m_dwVendorId = 0;
    std::uint32_t m_dwProductId = 0;
    // Time-out of Read in milliseconds.
    std::uint32_t m_dwReadTimeout = READ_TIMEOUT_INFINITE;

private:
    // The platform's events; never null.
    struct Events;
    std::unique_ptr<Events> m_pEvents;
};
