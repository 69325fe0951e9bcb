#pragma once
// The messages the update operations raise (as CErrorMessage, see
// device/ErrorMessage.h) or write to DebugOutput.

inline constexpr const wchar_t* MSG_DEVICE_OPEN = L"[ERROR] Failed to OPEN USB device.\n";
inline constexpr const wchar_t* MSG_DEVICE_WRITE = L"[ERROR] Failed to WRITE USB device.\n";
inline constexpr const wchar_t* MSG_STREAM_TOO_SLOW =
    L"[ERROR] The machine took the package too slowly: the transfer ran out of time.\n";
inline constexpr const wchar_t* MSG_DEVICE_READ = L"[ERROR] Failed to READ USB device.\n";
inline constexpr const wchar_t* MSG_INVALID_VERSION = L"[ERROR] Invalid version information.\n";
inline constexpr const wchar_t* MSG_FILE_OPEN = L"[ERROR] Failed to open file.\n";
inline constexpr const wchar_t* MSG_FILE_READ = L"[ERROR] Failed to read file.\n";
inline constexpr const wchar_t* MSG_PACKAGE_TOO_LARGE = L"[ERROR] The package is larger than 64 MiB.\n";
inline constexpr const wchar_t* MSG_PACKAGE_CHANGED = L"[ERROR] The package changed while it was read.\n";
// After a package message of a transfer attempt: what it means for the machine.
inline constexpr const wchar_t* MSG_PACKAGE_NOT_SENT =
    L"The package could not be read: nothing was sent, and the machine keeps the firmware it has.\n";
inline constexpr const wchar_t* MSG_OUT_OF_MEMORY = L"[ERROR] Not enough memory for the transfer.\n";
inline constexpr const wchar_t* MSG_UNEXPECTED = L"[ERROR] The transfer failed unexpectedly.\n";
inline constexpr const wchar_t* MSG_TRANSFER_STOPPED = L"[ERROR] The transfer was stopped before its end.\n";
