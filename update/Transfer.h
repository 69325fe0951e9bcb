#pragma once
// Streaming the firmware package to the machine.

#include "base/AppState.h"
#include "base/Tunable.h"
#include "update/FirmwareFile.h"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <vector>

class CUsbChannel;

// The package goes out in pieces of this size.
inline constexpr std::uint32_t CB_TRANSFER_PIECE = 2048;

// After the last byte the machine writes its flash and restarts; the
// transfer waits this long before it reports success.
inline constexpr std::uint32_t TRANSFER_SETTLE_TIME_MS = 10000;
// The wait SendFirmware actually makes: TRANSFER_SETTLE_TIME_MS unless
// a test or the demo shortened it. Set it before the transfer runs.
inline CTunableMs g_TransferSettleTime{TRANSFER_SETTLE_TIME_MS};

// A whole stream may take STREAM_TIME_BASE_MS and STREAM_TIME_PER_MIB_MS
// for every MiB of the package, and no longer (a machine that keeps taking
// a trickle, each piece within its bound, would otherwise hold the attempt
// for hours). About 8.5 KiB a second: many times slower than any machine
// that works takes a package. Tests shorten both.
inline constexpr std::uint32_t STREAM_TIME_BASE_MS = 60000;
inline constexpr std::uint32_t STREAM_TIME_PER_MIB_MS = 120000;
inline CTunableMs g_StreamTimeBase{STREAM_TIME_BASE_MS};
inline CTunableMs g_StreamTimePerMiB{STREAM_TIME_PER_MIB_MS};
// The bound of a stream of cbPackage bytes.
std::chrono::milliseconds StreamTimeBound(std::uint64_t cbPackage) noexcept;

// What one attempt has done so far. Byte counts are 64-bit; the total is
// the size of the package as the attempt read it.
struct STransferProgress {
    std::uint64_t qwSent = 0;
    std::uint64_t qwTotal = 0;  // 0: not known yet
    // The settle wait after the last byte: whole seconds left, rounded up;
    // -1 before it.
    std::int64_t nSettleSecondsLeft = -1;
};

// Told by a transfer, on the transfer's thread: after every piece written
// and at every second of the settle wait. Called once per piece, so it must
// be cheap and must not block.
class ITransferProgress {
public:
    virtual void OnProgress(const STransferProgress& progress) noexcept = 0;

protected:
    ~ITransferProgress() = default;
};

// The package as one attempt sends it: the file read whole, checked to be
// one state of it (as many bytes as its size when opened, and the same
// size and times after the read). Opened read-only and a regular file
// only (MSG_FILE_OPEN otherwise). Raises CErrorMessage: MSG_PACKAGE_TOO_LARGE
// above CB_PACKAGE_MAX, MSG_FILE_READ on a read error or for an empty file
// (no firmware), MSG_PACKAGE_CHANGED when it changed while it was read;
// std::bad_alloc when the copy does not fit in memory.
std::vector<std::uint8_t> ReadPackage(const wchar_t* pszFile);

// Writes the bytes in pieces of CB_TRANSFER_PIECE, all within
// StreamTimeBound, and returns how many were sent (all of them);
// MSG_DEVICE_WRITE on a failed write, MSG_STREAM_TOO_SLOW when the bound ran
// out, and MSG_TRANSFER_STOPPED before the next piece once a stop was
// requested on stop. pProgress (may be null) hears of every piece once it
// was written, so the total shows only after the last byte went out.
std::uint64_t SendPackage(CUsbChannel& device, const std::vector<std::uint8_t>& arrPackage,
                          ITransferProgress* pProgress = nullptr, const std::stop_token& stop = {});

// Opens the channel at pszDevicePath, then reads the package (ReadPackage),
// sends it (SendPackage), writes "<n> bytes send\n" to DebugOutput and
// returns true. Every failure raises CErrorMessage, after the file and the
// channel were closed. Changes to the file after it was read do not reach
// this attempt. pProgress and stop as for SendPackage.
bool SendFileToDevice(const wchar_t* pszDevicePath, const wchar_t* pszFile, ITransferProgress* pProgress = nullptr,
                      const std::stop_token& stop = {});

// One attempt: finds the machine anew, opens it, reads and sends the
// package at pszPackage (as SendFileToDevice does), waits the settle time
// and returns 1. The machine stays open, and so nobody else's, from the
// start of the stream to the end of the settle wait, in which discovery is
// asked every g_RestartPollPeriod whether the machine is still there
// (MachineLeftAfterLastStream). pProgress (may be null) hears of every
// piece and then of every second of the settle wait, down to 0. On any
// failure (an exception of any kind included: none leaves it) its line
// goes to DebugOutput and the result is 0 at once; a package that cannot
// be read (ReadPackage) adds MSG_PACKAGE_NOT_SENT: the machine got nothing
// and is not at fault. A stop requested on stop ends it the same way, with
// MSG_TRANSFER_STOPPED (the stream before its next piece, the settle wait
// at once).
int SendFirmware(const wchar_t* pszPackage, ITransferProgress* pProgress, const std::stop_token& stop) noexcept;

// The transfer worker's entry over the state: SendFirmware of
// app.m_szFirmwareFile, without progress and without a stop.
int SendFirmwareProc(CAppState& app) noexcept;

// Whether discovery found no machine at some moment between the last byte
// of the last attempt and the end of its settle wait: the machine
// restarted by itself before anyone watched it. False from the start of
// every attempt.
bool MachineLeftAfterLastStream() noexcept;
