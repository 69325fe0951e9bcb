#pragma once
// Basic types of the dialog framework layer: window handles, rectangles,
// messages and the message, key and command numbers the windows use.
//
// The numbers are those of the Win32 API so that a Win32 backend passes them
// through unchanged; the names carry an FW_ prefix so that they never clash
// with the platform headers' macros.

#include <cstdint>

// Opaque handle of a native window, issued by the backend. 0 is no window.
using FW_HWND = std::uintptr_t;
using FW_WPARAM = std::uintptr_t;
using FW_LPARAM = std::intptr_t;

struct FW_RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    bool operator==(const FW_RECT&) const = default;
};

// One message as the backend delivers it to a window.
struct FW_MSG {
    FW_HWND hwnd = 0;
    unsigned message = 0;
    FW_WPARAM wParam = 0;
    FW_LPARAM lParam = 0;
    // When the user gave the input, in milliseconds of the backend's input
    // clock (CFwBackend::GetInputTime); 0 when the window system did not
    // say. Wraps around.
    std::uint32_t time = 0;
    // Where the pointer was, in screen coordinates: mouse presses only.
    int xScreen = 0;
    int yScreen = 0;
    // Set by the framework's input entry (CFwWnd::FwPreTranslate) for the
    // filters, never by a backend: the press is the second one of a double
    // click whose first press came before a window last showed a new face
    // (see CFwPressMemory in ui/fw/FwPressMemory.h).
    bool bEndsEarlierDoubleClick = false;
    // Set there too: the press is a repeat of a key held down since before
    // a window last showed a new face (CFwPressMemory::JudgeKey).
    bool bHeldFromEarlierFace = false;
};

// A key press of a key that is down already (the window system repeats a
// held key): bit 30 of the press's lParam, as Win32 gives it.
inline constexpr FW_LPARAM FW_KF_REPEAT = FW_LPARAM{1} << 30;

// The window system's double click: a second press of the same button
// within nTimeMs of the first and inside the cx by cy rectangle centred on
// it (Win32: GetDoubleClickTime, SM_CXDOUBLECLK and SM_CYDOUBLECLK).
struct FW_DOUBLE_CLICK {
    unsigned nTimeMs = 500;
    int cx = 4;
    int cy = 4;
};

// Messages.
inline constexpr unsigned FW_WM_CLOSE = 0x0010;
inline constexpr unsigned FW_WM_KEYDOWN = 0x0100;
inline constexpr unsigned FW_WM_KEYUP = 0x0101;
inline constexpr unsigned FW_WM_SYSKEYDOWN = 0x0104;
inline constexpr unsigned FW_WM_COMMAND = 0x0111;
inline constexpr unsigned FW_WM_TIMER = 0x0113;
inline constexpr unsigned FW_WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned FW_WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned FW_WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned FW_WM_RBUTTONDBLCLK = 0x0206;
inline constexpr unsigned FW_WM_MBUTTONDOWN = 0x0207;
inline constexpr unsigned FW_WM_MBUTTONDBLCLK = 0x0209;
inline constexpr unsigned FW_WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr unsigned FW_WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr unsigned FW_WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr unsigned FW_WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr unsigned FW_WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr unsigned FW_WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr unsigned FW_WM_APP = 0x8000;

// Whether an input message is a press: a key or a mouse button going down,
// in the client area or on the frame (the second press of a double click
// among them).
constexpr bool FwIsPress(unsigned nMsg) noexcept
{
    switch (nMsg) {
    case FW_WM_KEYDOWN:
    case FW_WM_SYSKEYDOWN:
    case FW_WM_LBUTTONDOWN:
    case FW_WM_LBUTTONDBLCLK:
    case FW_WM_RBUTTONDOWN:
    case FW_WM_RBUTTONDBLCLK:
    case FW_WM_MBUTTONDOWN:
    case FW_WM_MBUTTONDBLCLK:
    case FW_WM_NCLBUTTONDOWN:
    case FW_WM_NCLBUTTONDBLCLK:
    case FW_WM_NCRBUTTONDOWN:
    case FW_WM_NCRBUTTONDBLCLK:
    case FW_WM_NCMBUTTONDOWN:
    case FW_WM_NCMBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

// Which mouse button a press is of: 1 left, 2 right, 3 middle, in the
// client area or on the frame, single or double; 0 for anything else.
constexpr unsigned FwPressButton(unsigned nMsg) noexcept
{
    switch (nMsg) {
    case FW_WM_LBUTTONDOWN:
    case FW_WM_LBUTTONDBLCLK:
    case FW_WM_NCLBUTTONDOWN:
    case FW_WM_NCLBUTTONDBLCLK:
        return 1;
    case FW_WM_RBUTTONDOWN:
    case FW_WM_RBUTTONDBLCLK:
    case FW_WM_NCRBUTTONDOWN:
    case FW_WM_NCRBUTTONDBLCLK:
        return 2;
    case FW_WM_MBUTTONDOWN:
    case FW_WM_MBUTTONDBLCLK:
    case FW_WM_NCMBUTTONDOWN:
    case FW_WM_NCMBUTTONDBLCLK:
        return 3;
    default:
        return 0;
    }
}

// Virtual keys. Letters and digits are their upper-case characters ('A',
// '0'); F1 to F24 follow each other from FW_VK_F1.
inline constexpr FW_WPARAM FW_VK_BACK = 0x08;
inline constexpr FW_WPARAM FW_VK_TAB = 0x09;
inline constexpr FW_WPARAM FW_VK_RETURN = 0x0D;
inline constexpr FW_WPARAM FW_VK_SHIFT = 0x10;
inline constexpr FW_WPARAM FW_VK_CONTROL = 0x11;
inline constexpr FW_WPARAM FW_VK_MENU = 0x12;  // Alt
inline constexpr FW_WPARAM FW_VK_PAUSE = 0x13;
inline constexpr FW_WPARAM FW_VK_CAPITAL = 0x14;  // Caps Lock
inline constexpr FW_WPARAM FW_VK_ESCAPE = 0x1B;
inline constexpr FW_WPARAM FW_VK_SPACE = 0x20;
inline constexpr FW_WPARAM FW_VK_PRIOR = 0x21;  // Page Up
inline constexpr FW_WPARAM FW_VK_NEXT = 0x22;   // Page Down
inline constexpr FW_WPARAM FW_VK_END = 0x23;
inline constexpr FW_WPARAM FW_VK_HOME = 0x24;
inline constexpr FW_WPARAM FW_VK_LEFT = 0x25;
inline constexpr FW_WPARAM FW_VK_UP = 0x26;
inline constexpr FW_WPARAM FW_VK_RIGHT = 0x27;
inline constexpr FW_WPARAM FW_VK_DOWN = 0x28;
inline constexpr FW_WPARAM FW_VK_INSERT = 0x2D;
inline constexpr FW_WPARAM FW_VK_DELETE = 0x2E;
inline constexpr FW_WPARAM FW_VK_F1 = 0x70;

// Dialog results and the standard commands.
inline constexpr int FW_IDOK = 1;
inline constexpr int FW_IDCANCEL = 2;

// WM_COMMAND: wParam = (notification << 16) | control id.
inline constexpr unsigned FW_BN_CLICKED = 0;

constexpr FW_WPARAM FwMakeCommand(unsigned nId, unsigned nCode) noexcept
{
    return (static_cast<FW_WPARAM>(nCode & 0xFFFFu) << 16) | (nId & 0xFFFFu);
}
constexpr unsigned FwCommandId(FW_WPARAM wParam) noexcept
{
    return static_cast<unsigned>(wParam & 0xFFFFu);
}
constexpr unsigned FwCommandCode(FW_WPARAM wParam) noexcept
{
    return static_cast<unsigned>((wParam >> 16) & 0xFFFFu);
}
