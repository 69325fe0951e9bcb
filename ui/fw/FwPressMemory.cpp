/*
 * Stamps a remembered press with the face counter's value, so that a later press or key repeat is
 * judged by comparing stamp and counter.
 */
#include "ui/fw/FwPressMemory.h"

#include <cstdlib>

bool CFwPressMemory::Judge(const FW_MSG& msg, const FW_DOUBLE_CLICK& dbl) noexcept
{
    const unsigned nButton = FwPressButton(msg.message);
    if (nButton == 0 || msg.time == 0)
        return false;
    // Offsets are doubled because the rectangle is centred on the first press: with dbl.cx 4, 2
    // pixels either way match, 3 do not.
    const bool bSecond = m_bHave && nButton == m_nButton && msg.time - m_nTime <= dbl.nTimeMs &&
                         std::abs(msg.xScreen - m_x) * 2 <= dbl.cx && std::abs(msg.yScreen - m_y) * 2 <= dbl.cy;
    if (bSecond && m_nFaceOfPress != m_nFace) {
        m_bHave = false;
        return true;
    }
    // The second press of a double click within one face also lands here and can begin the next
    // pair.
    m_bHave = true;
    m_nButton = nButton;
    m_nTime = msg.time;
    m_x = msg.xScreen;
    m_y = msg.yScreen;
    m_nFaceOfPress = m_nFace;
    return false;
}

bool CFwPressMemory::JudgeKey(const FW_MSG& msg) noexcept
{
    if (msg.message != FW_WM_KEYDOWN && msg.message != FW_WM_SYSKEYDOWN)
        return false;
    if ((msg.lParam & FW_KF_REPEAT) == 0) {
        m_bHaveKey = true;
        m_nKey = msg.wParam;
        m_nFaceOfKey = m_nFace;
        return false;
    }
    // Repeats never renew the stamp, so a key held across a change of face stays marked until it
    // is pressed afresh.
    return !m_bHaveKey || m_nKey != msg.wParam || m_nFaceOfKey != m_nFace;
}

CFwPressMemory& FwPressMemory() noexcept
{
    static CFwPressMemory s_memory;
    return s_memory;
}
