/*
 * Keeps the wizard's dialog templates in one constant table and finds them by id. The pointer
 * handed out leads into that table, so it stays valid while the program runs and must not be
 * freed.
 */
#include "ui/DialogTemplates.h"

#include <array>

namespace {

// The window menu (no caption shows it) gives the task bar's and Alt+Space's
// Close, which ends a screen as Alt+F4 does.
constexpr std::uint32_t STYLE_DIALOG = FW_WS_POPUP | FW_WS_VISIBLE | FW_WS_SYSMENU | FW_DS_SETFONT;  // 0x90080040
constexpr std::uint32_t STYLE_BUTTON = FW_WS_CHILD | FW_WS_VISIBLE | FW_WS_TABSTOP | FW_BS_PUSHBUTTON;
constexpr std::uint32_t STYLE_DEFBUTTON = FW_WS_CHILD | FW_WS_VISIBLE | FW_WS_TABSTOP | FW_BS_DEFPUSHBUTTON;

// Button 1 spans 171 to 291 and overlaps button 3 (82 to 202) and button 2 (261 to 381), so it
// must not be shown together with them; ChooseButtonLayout keeps to that. Two entries have the
// default style, and CMainDlg::LayoutButtons names the one that counts.
constexpr std::array<FW_CONTROL_TEMPLATE, 3> MAIN_CONTROLS{{
    {IDC_BUTTON1, 171, 205, 120, 32, STYLE_DEFBUTTON, L"Button1"},  // centre
    {IDC_BUTTON2, 261, 205, 120, 32, STYLE_DEFBUTTON, L"Button2"},  // right
    {IDC_BUTTON3, 82, 205, 120, 32, STYLE_BUTTON, L"Button3"},      // left
}};

// Centred across the pop-up: 101 + 120 / 2 = 161, half of 322.
constexpr std::array<FW_CONTROL_TEMPLATE, 1> POPUP_CONTROLS{{
    {IDC_BUTTON1, 101, 150, 120, 32, STYLE_DEFBUTTON, L"Button1"},
}};

const std::array<FW_DIALOG_TEMPLATE, 4> TEMPLATES{{
    {IDD_QUELT_DIALOG, 0, 0, 462, 271, STYLE_DIALOG, FW_WS_EX_APPWINDOW, L"Arial", 8, 400, false, MAIN_CONTROLS},
    {IDD_SPLASH, 0, 0, 462, 271, STYLE_DIALOG, 0, L"Arial", 8, 400, false, {}},
    {IDD_POPUP, 0, 0, 322, 201, STYLE_DIALOG, 0, L"Arial", 8, 400, false, POPUP_CONTROLS},
    {IDD_POPUP_NOBUTTON, 0, 0, 322, 201, STYLE_DIALOG, 0, L"Arial", 8, 400, false, {}},
}};

}  // namespace

const FW_DIALOG_TEMPLATE* FindDialogTemplate(unsigned nId) noexcept
{
    for (const FW_DIALOG_TEMPLATE& tpl : TEMPLATES)
        if (tpl.nId == nId)
            return &tpl;
    return nullptr;
}
