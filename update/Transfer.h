#pragma once
// Streaming the firmware package to the machine.

#include "base/AppState.h"

#include <chrono>
#include <cstdint>

// The package goes out in pieces of this size.
inline constexpr std::uint32_t CB_TRANSFER_PIECE = 2048;

// After the last byte the machine writes its flash and restarts; the
// transfer waits this long before it reports success.
inline constexpr std::chrono::milliseconds TRANSFER_SETTLE_TIME{10000};

// The wait SendFirmwareProc actually makes: TRANSFER_SETTLE_TIME unless a
// test or the demo program shortened it. Set it before the transfer runs.
void SetTransferSettleTime(std::chrono::milliseconds msWait) noexcept;
std::chrono::milliseconds GetTransferSettleTime() noexcept;

// Opens the channel at pszDevicePath, then the package file (read-only,
// unshared, a regular file only: MSG_FILE_OPEN otherwise), and writes the
// file's bytes in pieces of CB_TRANSFER_PIECE; writes "<n> bytes send\n"
// to DebugOutput and returns true. An empty package sends nothing and is a
// read failure (MSG_FILE_READ). Every failure raises CErrorMessage, after
// the file and the channel were closed.
bool SendFileToDevice(const wchar_t* pszDevicePath, const wchar_t* pszFile);

// The transfer worker: finds the machine anew, sends app.m_szFirmwareFile,
// waits the settle time and returns 1. On failure its message goes to
// DebugOutput and the result is 0 at once.
int SendFirmwareProc(CAppState& app);
