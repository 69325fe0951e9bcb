#pragma once
// A simulated cutting machine, in-process, for the tests and the demo.
//
// It stands behind a real transport: a local seqpacket socket on Linux, a
// message-mode named pipe on Windows, so every platform write of the
// channel arrives as one record and its size is kept. It answers the query
// "FG" with the scenario's reply after the scenario's delay (or never),
// takes the stream and records every byte and the size of every write.
//
// What a stop can hide. A real printer-class driver completes a blocking
// write only once the machine has taken the bytes; a transport that
// buffers lets a host's write succeed although the machine never reads it.
// The machine never reads past the bytes its scenario still takes (it
// peeks at a write that crosses its limit), and the transport buffers as
// little as it allows. SIM_HIDDEN_BYTES is what remains, measured by the
// tests with the transfer's writes (2047 bytes, then 1) against a machine
// that stalls before its first byte:
//   Windows (Wine 8): 0. The pipe's inbound buffer is 0 bytes, so a host's
//     write completes only once the machine has read all of it, and the
//     machine reads at most what it takes.
//   Linux: 2048. A local socket queues a write at once when the writer's
//     send buffer has room, and only the writer's buffer counts (the
//     machine's own buffer sizes change nothing). The test programs set
//     the host's SO_SNDBUF to its minimum (4608 bytes of kernel memory)
//     when it connects the host (OpenNode), before any write; that room
//     holds two unread writes: 2047 + 1 bytes. (Two 2047-byte writes in a
//     row would be 4094; the transfer never makes them.) Without it the
//     default send buffer hides 86015 bytes.
// So a stop, vanish or stall within the last SIM_HIDDEN_BYTES bytes of a
// stream can leave every host write successful; one earlier than that
// must fail a write.
//
// Discovery finds plugged machines: while a CSimMachine exists, an
// interface source (device/InterfaceSource.h) is installed that lists the
// plugged machines instead of the platform's interfaces, so FindDevicePath
// returns InterfacePath() and CUsbChannel::Open reaches the machine. With
// none plugged, discovery finds nothing. NodePath() can also be opened
// directly with CUsbChannel::Open.
//
// Use:
//   SSimScenario scenario;
//   scenario.strReply = "KORVI V1.10  ";
//   CSimMachine machine(scenario);
//   machine.Plug();
//   CheckDeviceVersion(&nError);          // 0, older
//   machine.Bytes(), machine.WriteSizes() // what the machine received

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CSimRecord;

inline constexpr int SIM_NEVER = -1;
inline constexpr std::size_t SIM_UNLIMITED = std::numeric_limits<std::size_t>::max();

extern const std::size_t SIM_CONNECTIONS_PER_OPEN;
// Bytes a host can have written successfully that the machine has not
// taken (see above).
extern const std::size_t SIM_HIDDEN_BYTES;

struct SSimScenario {
    // The bytes sent back for each "FG" query.
    std::string strReply = "KORVI V1.20 S";
    // The restart after an update: once the machine has taken at least
    // nPackageBytes besides its queries (a whole package) and is unplugged
    // (its power taken away), it answers strRestartReply from then on, the
    // version of the package it received. Empty: it comes back with its old
    // version (the update was not taken). nPackageBytes 0: no restart.
    std::size_t nPackageBytes = 0;
    std::string strRestartReply;
    // Milliseconds from the query to the reply; SIM_NEVER for no reply.
    int nReplyDelayMs = 0;
    // Takes this many bytes, then refuses the rest: the connection drops and
    // later writes fail. It stays plugged and refuses every new connection.
    std::size_t nStopAfterBytes = SIM_UNLIMITED;
    // After this many bytes the machine disappears: the connection drops,
    // it is unplugged and its node is gone.
    std::size_t nVanishAfterBytes = SIM_UNLIMITED;
    // After this many bytes the machine stays connected and plugged but
    // reads nothing more, on this or any later connection: the host's
    // writes block (beyond what the transport hides).
    std::size_t nStallAfterBytes = SIM_UNLIMITED;
    // True: the machine is listed but its node cannot be opened.
    bool bRefuseOpen = false;
    // False: count bytes and write sizes but keep no bytes (long streams).
    bool bKeepBytes = true;
    // The ids and the instance text its interface path names.
    std::uint32_t dwVendorId = 0x2F19;
    std::uint32_t dwProductId = 0x0A63;
    std::wstring strInstance;  // empty: "SIM<n>"
};

class CSimMachine {
public:
    explicit CSimMachine(SSimScenario scenario = {});
    ~CSimMachine();
    CSimMachine(const CSimMachine&) = delete;
    CSimMachine& operator=(const CSimMachine&) = delete;

    // Present to discovery from now on (in plug order), or no longer. An
    // unplug after a whole package restarts the machine (see SSimScenario).
    void Plug();
    void Unplug();

    std::wstring InterfacePath() const;
    // What CUsbChannel::Open opens to reach the machine.
    std::wstring NodePath() const;
    // The interface source's open hook for NodePath()
    // (device/InterfaceSource.h): on Linux a host end of the machine's
    // local socket with the smallest send buffer (see above), or minus the
    // error number; on Windows nothing, the channel opens the pipe itself.
    std::optional<int> OpenNode() const;

    // Sends bytes to the host now, as one reply (an empty one is possible).
    void Send(std::string_view bytes);
    // Waits until every reply sent or scheduled so far has been handed to
    // the host (it can then be read without waiting); false on time-out.
    bool WaitForReplies(std::chrono::milliseconds msTimeout) const;

    // Everything received, in order, queries included.
    std::vector<std::uint8_t> Bytes() const;
    // The size of every platform write received, in order.
    std::vector<std::uint32_t> WriteSizes() const;
    std::size_t ByteCount() const;
    // Connections made so far: SIM_CONNECTIONS_PER_OPEN for each
    // CUsbChannel::Open (one per handle the channel opens).
    std::size_t Connections() const;
    // Waits until at least n bytes arrived; false on time-out.
    bool WaitForBytes(std::size_t n, std::chrono::milliseconds msTimeout) const;
    // Waits until a host connection is open (true) or none is (false),
    // counting every open and close the host made before the call. False
    // means every pipe instance listens again: on Windows, where the
    // machine has one instance per handle of one open channel, a host that
    // reopens must first wait for it.
    bool WaitForConnected(bool bConnected, std::chrono::milliseconds msTimeout) const;
    // Forgets what was received so far.
    void ClearRecord();
    // A stalled machine reads again, from where it stopped, and takes
    // everything from now on. Stall at the end of a write: on Linux the
    // machine takes a write it had only peeked at anew, so a stall inside
    // a write would record its first part twice.
    void Resume();

    struct Impl;

private:
    // Makes the transport look at its connections now.
    void WakeTransport() const;

    // The record comes first: the transport (Impl) feeds it until it stops.
    std::unique_ptr<CSimRecord> m_pRecord;
    std::unique_ptr<Impl> m_pImpl;
};
