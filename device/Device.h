#pragma once
// The byte channel to the cutting machine.
//
// CUsbChannel opens a USB printer-class interface path (or a device node
// path), writes with the 64-byte rule and a bound on every platform write,
// and reads with a time-out and an abort signal. Discovery lives in
// device/Discovery.h; the channel opens nothing until Open.
//
// No channel operation raises, but the constructor: every failure is the
// boolean result alone.

#include "base/Tunable.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Read time-out meaning "wait for as long as it takes".
inline constexpr std::uint32_t READ_TIMEOUT_INFINITE = 0xFFFFFFFFu;

// Successful writes that take no byte, in a row, before the write-all loop
// gives up: a device that keeps taking nothing would otherwise spin forever.
inline constexpr unsigned MAX_EMPTY_WRITES = 8;

// A piece (one channel write, at most CB_TRANSFER_PIECE bytes of the
// stream) that the machine has not taken whole this long after it was
// offered fails like any failed write. A blocking write returns only once
// the device has taken the bytes, so a machine that stays connected but
// stops reading would otherwise hold the writing thread for ever; a part
// of the piece taken meanwhile does not start the time again, so a machine
// that stops in the middle of a piece fails as soon as one that stops
// before it.
inline constexpr std::uint32_t WRITE_STALL_TIMEOUT_MS = 30000;
// The bound every channel write keeps: WRITE_STALL_TIMEOUT_MS unless a test
// shortened it. It applies to the writes that start after it was set, on
// every thread.
inline CTunableMs g_WriteStallTimeout{WRITE_STALL_TIMEOUT_MS};

// One platform write of at most dwLength bytes from pData, ended from
// outside when it has not returned after msBound: dwTaken gets what was
// taken (possibly fewer, possibly 0); false when it failed.
using FWriteSome = std::function<bool(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t& dwTaken,
                                      std::chrono::milliseconds msBound)>;

// The channel's write over one platform write: offers the whole remainder
// until every byte was taken, with the 64-byte rule (a length that is a
// positive multiple of 64 goes out as L - 1 bytes and then a separate
// one-byte write, offered only when the first part was taken whole). The
// whole of it must be taken within msBound: each platform write gets the
// time that is left, and none is made once it has run out. A zero length
// makes no call and succeeds; a failed call fails at once (bytes already
// taken stay sent), and so do MAX_EMPTY_WRITES calls in a row that take
// nothing.
bool WriteAll(const void* pData, std::uint32_t dwLength, const FWriteSome& fnWriteSome,
              std::chrono::milliseconds msBound);

// Members marked "platform" are defined in device/<platform>/DevicePlatform.cpp
// (see device/DevicePlatform.h).
class CUsbChannel {
public:
    // Creates the signals; CErrorMessage(MSG_CHANNEL_SIGNAL) when the
    // platform has none (device/ErrorMessage.h). Platform.
    CUsbChannel();
    // Closes what is open. Platform.
    ~CUsbChannel();
    CUsbChannel(const CUsbChannel&) = delete;
    CUsbChannel& operator=(const CUsbChannel&) = delete;

    // Stores the path (null as empty), closes what is open, then opens the
    // interface path (or a device node path) for reading and writing, for
    // this channel alone: while it is open nobody else can open the machine
    // (Linux: usblp allows one open, and an advisory lock on the node says
    // the same for every other node and to every copy of this program;
    // Windows: no other open for reading or writing is shared). A node held
    // elsewhere fails as busy. Platform.
    bool Open(const wchar_t* pszPath);
    // Why the last Open failed, as one debugger line beginning "[ERROR] ":
    // what was opened and the system's reason (Linux: the errno text and
    // name, naming the udev rule that gives access on EACCES; Windows: the
    // system's text and error number). Empty after a successful Open.
    // Platform.
    std::wstring OpenFailureText() const;
    // Closes every handle; closing a closed channel does nothing. Platform.
    void Close();
    // True while the channel holds its handles. Platform.
    bool IsOpen() const;

    // WriteAll over the platform write within WriteBound(), and never past
    // m_tpWriteDeadline; a closed channel fails any length but zero.
    bool Write(const void* pData, std::uint32_t dwLength);
    // Waits at most m_dwReadTimeout ms for one read. *pdwCount (never null)
    // gets the bytes read. A completion wins over an abort signalled at the
    // same moment (the abort stays pending for the next read that has to
    // wait), also one that comes while the read is being ended; a time-out
    // or an abort otherwise leaves no read in flight and reports false with
    // *pdwCount 0. Platform.
    bool Read(void* pBuffer, std::uint32_t dwCapacity, std::uint32_t* pdwCount);
    // Signals the abort; it stays pending until a waiting read takes it.
    // Ends a read that waits, from any thread. Platform.
    bool Abort();

    const std::wstring& Path() const noexcept { return m_strPath; }
    // The reads that have come to their wait for the machine's bytes (or
    // an abort) so far: what a caller on another thread waits for before
    // it answers or aborts a waiting read.
    unsigned ReadWaits() const noexcept { return m_nReadWaits.load(); }

    // Time-out of Read in milliseconds.
    std::uint32_t m_dwReadTimeout = READ_TIMEOUT_INFINITE;
    // This channel's own write bound; zero for none. Each write of the
    // channel keeps the shorter of it and g_WriteStallTimeout.
    std::chrono::milliseconds m_msWriteBound{0};
    // No write of this channel goes on past this moment (the bound of a
    // whole stream); none by default.
    std::chrono::steady_clock::time_point m_tpWriteDeadline = std::chrono::steady_clock::time_point::max();

private:
    // The bound a write of this channel keeps now.
    std::chrono::milliseconds WriteBound() const noexcept;
    // One platform write, bounded by msBound (see FWriteSome). Platform.
    bool WriteSome(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t& dwTaken,
                   std::chrono::milliseconds msBound);

    // The platform's handles and signals; never null.
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    std::wstring m_strPath;
    std::atomic<unsigned> m_nReadWaits{0};
};
