/*
 * Translates key codes between Qt and the framework's virtual keys, searching a small table of
 * pairs first and then three computed ranges: letters, digits and function keys. Both directions
 * read the same table and the same range length, so a row added to the table takes effect both
 * ways. A key found nowhere gives 0 in one direction and Qt::Key_unknown in the other.
 */
#include "ui/fw/qt/QtKeys.h"

#include <Qt>

namespace {

struct SKeyPair {
    int nQtKey;
    FW_WPARAM nVirtualKey;
};

// Keys with a name of their own. Letters, digits and F1 to F24 follow
// below as ranges.
constexpr SKeyPair KEYS[] = {
    {Qt::Key_Backspace, FW_VK_BACK}, {Qt::Key_Tab, FW_VK_TAB},          {Qt::Key_Backtab, FW_VK_TAB},  // Shift+Tab
    {Qt::Key_Return, FW_VK_RETURN},  {Qt::Key_Enter, FW_VK_RETURN},                                    // the keypad's
    {Qt::Key_Shift, FW_VK_SHIFT},    {Qt::Key_Control, FW_VK_CONTROL},  {Qt::Key_Alt, FW_VK_MENU},
    {Qt::Key_Pause, FW_VK_PAUSE},    {Qt::Key_CapsLock, FW_VK_CAPITAL}, {Qt::Key_Escape, FW_VK_ESCAPE},
    {Qt::Key_Space, FW_VK_SPACE},    {Qt::Key_PageUp, FW_VK_PRIOR},     {Qt::Key_PageDown, FW_VK_NEXT},
    {Qt::Key_End, FW_VK_END},        {Qt::Key_Home, FW_VK_HOME},        {Qt::Key_Left, FW_VK_LEFT},
    {Qt::Key_Up, FW_VK_UP},          {Qt::Key_Right, FW_VK_RIGHT},      {Qt::Key_Down, FW_VK_DOWN},
    {Qt::Key_Insert, FW_VK_INSERT},  {Qt::Key_Delete, FW_VK_DELETE},
};

constexpr int F_KEYS = 24;

}  // namespace

FW_WPARAM QtVirtualKey(int nQtKey) noexcept
{
    for (const SKeyPair& pair : KEYS)
        if (pair.nQtKey == nQtKey)
            return pair.nVirtualKey;
    // Qt's codes of letters and digits are their upper-case characters, as
    // the virtual keys are.
    if ((nQtKey >= Qt::Key_A && nQtKey <= Qt::Key_Z) || (nQtKey >= Qt::Key_0 && nQtKey <= Qt::Key_9))
        return static_cast<FW_WPARAM>(nQtKey);
    // The function keys map by offset from F1: F5 is Key_F1 + 4 and becomes FW_VK_F1 + 4. The last
    // key accepted is F24, at offset 23.
    if (nQtKey >= Qt::Key_F1 && nQtKey < Qt::Key_F1 + F_KEYS)
        return FW_VK_F1 + static_cast<FW_WPARAM>(nQtKey - Qt::Key_F1);
    return 0;
}

int QtKeyOf(FW_WPARAM nVirtualKey) noexcept
{
    // The first match wins, so the order of rows matters here: FW_VK_TAB gives Key_Tab because
    // that row stands before Key_Backtab's.
    for (const SKeyPair& pair : KEYS)
        if (pair.nVirtualKey == nVirtualKey)
            return pair.nQtKey;
    if ((nVirtualKey >= 'A' && nVirtualKey <= 'Z') || (nVirtualKey >= '0' && nVirtualKey <= '9'))
        return static_cast<int>(nVirtualKey);
    if (nVirtualKey >= FW_VK_F1 && nVirtualKey < FW_VK_F1 + F_KEYS)
        return Qt::Key_F1 + static_cast<int>(nVirtualKey - FW_VK_F1);
    return Qt::Key_unknown;
}
