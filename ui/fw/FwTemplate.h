#pragma once
// Dialog templates described as data: the size in dialog units, the styles,
// the font and the controls. Every backend builds its windows from these, so
// a dialog's layout is written once.

#include <cstdint>
#include <span>

#include "ui/fw/FwDefs.h"

// Window and control styles (Win32 values).
inline constexpr std::uint32_t FW_WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t FW_WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t FW_WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t FW_WS_DISABLED = 0x08000000u;
inline constexpr std::uint32_t FW_WS_SYSMENU = 0x00080000u;
inline constexpr std::uint32_t FW_WS_TABSTOP = 0x00010000u;
inline constexpr std::uint32_t FW_DS_SETFONT = 0x00000040u;
inline constexpr std::uint32_t FW_WS_EX_APPWINDOW = 0x00040000u;
inline constexpr std::uint32_t FW_BS_PUSHBUTTON = 0x00000000u;
inline constexpr std::uint32_t FW_BS_DEFPUSHBUTTON = 0x00000001u;
inline constexpr std::uint32_t FW_BS_TYPEMASK = 0x0000000Fu;

// True when a button style names the default push button.
constexpr bool FwIsDefPushButton(std::uint32_t dwStyle) noexcept
{
    return (dwStyle & FW_BS_TYPEMASK) == FW_BS_DEFPUSHBUTTON;
}

// One control: a push button is the only kind the wizard has.
struct FW_CONTROL_TEMPLATE {
    unsigned nId;
    int x, y, cx, cy;  // dialog units
    std::uint32_t dwStyle;
    const wchar_t* pszText;
};

struct FW_DIALOG_TEMPLATE {
    unsigned nId;
    int x, y, cx, cy;  // dialog units
    std::uint32_t dwStyle;
    std::uint32_t dwExStyle;
    const wchar_t* pszFaceName;
    int nPointSize;
    int nWeight;
    bool bItalic;
    std::span<const FW_CONTROL_TEMPLATE> controls;  // in template (tab) order
};

// Dialog base units of the templates' font (Arial, 8 points) at 96 DPI, as
// the Win32 dialog manager derives them: average character width and line
// height in pixels. Backends scale the results with the screen.
inline constexpr int FW_DLU_BASE_X = 6;
inline constexpr int FW_DLU_BASE_Y = 14;

// Dialog units to pixels at 96 DPI, rounded as the dialog manager rounds
// (MulDiv: to nearest, halves away from zero).
constexpr int FwDluToPixelsX(int nDlu) noexcept
{
    const long long n = static_cast<long long>(nDlu) * FW_DLU_BASE_X;
    return static_cast<int>(n >= 0 ? (n + 2) / 4 : -((-n + 2) / 4));
}
constexpr int FwDluToPixelsY(int nDlu) noexcept
{
    const long long n = static_cast<long long>(nDlu) * FW_DLU_BASE_Y;
    return static_cast<int>(n >= 0 ? (n + 4) / 8 : -((-n + 4) / 8));
}
