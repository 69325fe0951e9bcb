#pragma once
// Streaming the firmware package to the machine.

#include "base/AppState.h"
#include "update/FirmwareFile.h"

#include <chrono>
#include <cstdint>
#include <vector>

class CDevice;

// The package goes out in pieces of this size.
inline constexpr std::uint32_t CB_TRANSFER_PIECE = 2048;

// After the last byte the machine writes its flash and restarts; the
// transfer waits this long before it reports success.
inline constexpr std::chrono::milliseconds TRANSFER_SETTLE_TIME{10000};

// The wait SendFirmwareProc actually makes: TRANSFER_SETTLE_TIME unless a
// test or the demo program shortened it. Set it before the transfer runs.
void SetTransferSettleTime(std::chrono::milliseconds msWait) noexcept;
std::chrono::milliseconds GetTransferSettleTime() noexcept;

// The package as one attempt sends it: the file read whole, checked to be
// one state of it (as many bytes as its size when opened, and the same
// size and times after the read). Opened read-only and a regular file
// only (MSG_FILE_OPEN otherwise). Raises CErrorMessage: MSG_PACKAGE_TOO_LARGE
// above CB_PACKAGE_MAX, MSG_FILE_READ on a read error or for an empty file
// (no firmware), MSG_PACKAGE_CHANGED when it changed while it was read;
// std::bad_alloc when the copy does not fit in memory.
std::vector<std::uint8_t> ReadPackage(const wchar_t* pszFile);

// Writes the bytes in pieces of CB_TRANSFER_PIECE and returns how many were
// sent (all of them); MSG_DEVICE_WRITE on a failed write. The total is
// known before the first piece, so progress can be told piece by piece.
std::uint64_t SendPackage(CDevice& device, const std::vector<std::uint8_t>& arrPackage);

// Opens the channel at pszDevicePath, then reads the package (ReadPackage),
// sends it (SendPackage), writes "<n> bytes send\n" to DebugOutput and
// returns true. Every failure raises CErrorMessage, after the file and the
// channel were closed. Changes to the file after it was read do not reach
// this attempt.
bool SendFileToDevice(const wchar_t* pszDevicePath, const wchar_t* pszFile);

// The transfer worker: finds the machine anew, sends app.m_szFirmwareFile,
// waits the settle time and returns 1. On any failure (an exception of any
// kind included: none leaves it) its line goes to DebugOutput and the
// result is 0 at once.
int SendFirmwareProc(CAppState& app) noexcept;
