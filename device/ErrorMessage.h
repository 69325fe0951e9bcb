#pragma once
// The one exception the device and update code raise, and the messages the
// device layer raises itself (the update messages are in
// update/UpdateMessages.h).

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

// A failure with its wide text for the debugger output, beginning
// "[ERROR] " and ending with a line feed. Raised by FindDevicePath, by the
// channel's constructor and by the update operations; each update
// operation catches it at its top, writes Text() with DebugOutput and
// reports failure. what() is an ASCII copy of the text (other characters
// as '?') for code that handles any std::exception.
class CErrorMessage : public std::exception {
public:
    explicit CErrorMessage(std::wstring strText) : m_strText(std::move(strText))
    {
        m_strWhat.reserve(m_strText.size());
        for (const wchar_t ch : m_strText) {
            m_strWhat.push_back(static_cast<std::uint32_t>(ch) < 0x80 ? static_cast<char>(ch) : '?');
        }
    }
    const wchar_t* Text() const noexcept { return m_strText.c_str(); }
    const char* what() const noexcept override { return m_strWhat.c_str(); }

private:
    std::wstring m_strText;
    std::string m_strWhat;
};

inline constexpr const wchar_t* MSG_DEVICE_NOT_FOUND = L"[ERROR] USB device can not be found, or, it was found more.\n";
// The channel's constructor: the platform gave no event (eventfd) for the
// read's wait or its abort.
inline constexpr const wchar_t* MSG_CHANNEL_SIGNAL = L"[ERROR] Failed to create the USB channel's signals.\n";
