#pragma once
// Streaming the firmware package to the machine.

#include "base/AppState.h"
#include "base/Tunable.h"
#include "update/FirmwareFile.h"

#include <cstdint>
#include <stop_token>
#include <vector>

class CUsbChannel;

// The package goes out in pieces of this size.
inline constexpr std::uint32_t CB_TRANSFER_PIECE = 2048;

// After the last byte the machine writes its flash and restarts; the
// transfer waits this long before it reports success.
inline constexpr std::uint32_t TRANSFER_SETTLE_TIME_MS = 10000;
// The wait SendFirmwareProc actually makes: TRANSFER_SETTLE_TIME_MS unless
// a test or the demo shortened it. Set it before the transfer runs.
inline CTunableMs g_TransferSettleTime{TRANSFER_SETTLE_TIME_MS};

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

// Writes the bytes in pieces of CB_TRANSFER_PIECE and returns how many were
// sent (all of them); MSG_DEVICE_WRITE on a failed write, and
// MSG_TRANSFER_STOPPED before the next piece once a stop was requested on
// stop. pProgress (may be null) hears of every piece once it was written,
// so the total shows only after the last byte went out.
std::uint64_t SendPackage(CUsbChannel& device, const std::vector<std::uint8_t>& arrPackage,
                          ITransferProgress* pProgress = nullptr, const std::stop_token& stop = {});

// Opens the channel at pszDevicePath, then reads the package (ReadPackage),
// sends it (SendPackage), writes "<n> bytes send\n" to DebugOutput and
// returns true. Every failure raises CErrorMessage, after the file and the
// channel were closed. Changes to the file after it was read do not reach
// this attempt. pProgress and stop as for SendPackage.
bool SendFileToDevice(const wchar_t* pszDevicePath, const wchar_t* pszFile, ITransferProgress* pProgress = nullptr,
                      const std::stop_token& stop = {});

// One attempt: finds the machine anew, sends the package at pszPackage,
// waits the settle time and returns 1. pProgress (may be null) hears of
// every piece and then of every second of the settle wait, down to 0. On
// any failure (an exception of any kind included: none leaves it) its line
// goes to DebugOutput and the result is 0 at once; so it is when a stop is
// requested on stop (the stream ends before its next piece, the settle
// wait at once).
int SendFirmware(const wchar_t* pszPackage, ITransferProgress* pProgress, const std::stop_token& stop) noexcept;

// The transfer worker's entry over the state: SendFirmware of
// app.m_szFirmwareFile, without progress and without a stop.
int SendFirmwareProc(CAppState& app) noexcept;
