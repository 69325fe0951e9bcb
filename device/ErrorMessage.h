#pragma once
// The two kinds of failure the device and update code raise.

#include <stdexcept>
#include <string>
#include <utility>

// A failure of the update logic: the wide text for the debugger output,
// beginning "[ERROR] " and ending with a line feed. Raised by
// FindDevicePath and the update operations; each update operation catches
// it at its top, writes it with DebugOutput and reports failure.
class CErrorMessage {
public:
    explicit CErrorMessage(std::wstring strText) : m_strText(std::move(strText)) {}
    const wchar_t* Text() const noexcept { return m_strText.c_str(); }

private:
    std::wstring m_strText;
};

// A platform object (an event) that cannot be created. Not a failure of
// the update logic; the transfer worker still catches it (and anything
// else) at its top, as no exception may leave its thread.
class CResourceException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const wchar_t* MSG_DEVICE_NOT_FOUND = L"[ERROR] USB device can not be found, or, it was found more.\n";
inline constexpr const wchar_t* MSG_DEVICE_OPEN = L"[ERROR] Failed to OPEN USB device.\n";
inline constexpr const wchar_t* MSG_DEVICE_WRITE = L"[ERROR] Failed to WRITE USB device.\n";
inline constexpr const wchar_t* MSG_DEVICE_READ = L"[ERROR] Failed to READ USB device.\n";
inline constexpr const wchar_t* MSG_INVALID_VERSION = L"[ERROR] Invalid version information.\n";
inline constexpr const wchar_t* MSG_FILE_OPEN = L"[ERROR] Failed to open file.\n";
inline constexpr const wchar_t* MSG_FILE_READ = L"[ERROR] Failed to read file.\n";
inline constexpr const wchar_t* MSG_PACKAGE_TOO_LARGE = L"[ERROR] The package is larger than 64 MiB.\n";
inline constexpr const wchar_t* MSG_PACKAGE_CHANGED = L"[ERROR] The package changed while it was read.\n";
inline constexpr const wchar_t* MSG_OUT_OF_MEMORY = L"[ERROR] Not enough memory for the transfer.\n";
inline constexpr const wchar_t* MSG_UNEXPECTED = L"[ERROR] The transfer failed unexpectedly.\n";
