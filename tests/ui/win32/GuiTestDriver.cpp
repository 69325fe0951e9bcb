#include "tests/ui/GuiTestDriver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "ui/fw/win32/Win32Backend.h"

bool TestRequestClose(FW_HWND hWnd)
{
    const HWND h = Win32Hwnd(hWnd);
    if (h == nullptr || !::IsWindow(h))
        return false;
    // What another program sends, and what the close box and Alt+F4 end in
    // through the default handling. (The task bar's and the window menu's
    // Close, WM_SYSCOMMAND, are for the window in front: see the program's
    // own test.)
    return ::PostMessageW(h, WM_CLOSE, 0, 0) != FALSE;
}

bool TestPostStray(FW_HWND hWnd, ETestStray eKind)
{
    const HWND h = Win32Hwnd(hWnd);
    if (h == nullptr || !::IsWindow(h))
        return false;
    const LPARAM lPoint = MAKELPARAM(5, 5);
    switch (eKind) {
    case ETestStray::MouseMove:
        return ::PostMessageW(h, WM_MOUSEMOVE, 0, lPoint) != FALSE;
    case ETestStray::KeyUp:
        return ::PostMessageW(h, WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u)) != FALSE;
    case ETestStray::ButtonUp:
        return ::PostMessageW(h, WM_LBUTTONUP, 0, lPoint) != FALSE;
    }
    return false;
}

FW_RECT TestWorkArea()
{
    RECT rc{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0))
        return {};
    return FW_RECT{rc.left, rc.top, rc.right, rc.bottom};
}

unsigned TestSetDoubleClickTime(unsigned nMs)
{
    const unsigned nOld = GetDoubleClickTime();
    SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, nMs, nullptr, 0);
    return nOld;
}

bool TestHasRealInput()
{
    return true;
}

namespace {

INPUT KeyInput(WORD wVk, bool bUp)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = wVk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(wVk, 0 /* MAPVK_VK_TO_VSC */));
    input.ki.dwFlags = bUp ? KEYEVENTF_KEYUP : 0;
    return input;
}

bool Send(std::vector<INPUT>& arrInputs)
{
    // The time stamps come from the system (0).
    return SendInput(static_cast<UINT>(arrInputs.size()), arrInputs.data(), sizeof(INPUT)) == arrInputs.size();
}

}  // namespace

bool TestRealKeys(const std::vector<FW_WPARAM>& keys)
{
    std::vector<INPUT> arrInputs;
    for (FW_WPARAM nKey : keys) {
        const bool bShift = (nKey & TEST_SHIFT) != 0;
        const auto wVk = static_cast<WORD>(nKey & 0xFFFF);
        if (bShift)
            arrInputs.push_back(KeyInput(VK_SHIFT, false));
        arrInputs.push_back(KeyInput(wVk, false));
        arrInputs.push_back(KeyInput(wVk, true));
        if (bShift)
            arrInputs.push_back(KeyInput(VK_SHIFT, true));
    }
    return Send(arrInputs);
}

namespace {

// The keyboard's typematic while a key is held: its key-downs repeated.
std::jthread g_threadTypematic;

}  // namespace

bool TestRealKeyDown(FW_WPARAM nKey)
{
    const auto wVk = static_cast<WORD>(nKey & 0xFFFF);
    std::vector<INPUT> arrDown{KeyInput(wVk, false)};
    if (g_threadTypematic.joinable() || !Send(arrDown))
        return false;
    g_threadTypematic = std::jthread([wVk](const std::stop_token& stop) {
        std::mutex mutex;
        std::condition_variable_any cv;
        std::unique_lock lock(mutex);
        for (;;) {
            // Woken early by the stop alone.
            static_cast<void>(cv.wait_for(lock, stop, std::chrono::milliseconds(40), [] { return false; }));
            if (stop.stop_requested())
                return;
            std::vector<INPUT> arrRepeat{KeyInput(wVk, false)};
            Send(arrRepeat);
        }
    });
    return true;
}

bool TestRealKeyUp(FW_WPARAM nKey)
{
    if (!g_threadTypematic.joinable())
        return false;
    g_threadTypematic.request_stop();
    g_threadTypematic.join();
    std::vector<INPUT> arrUp{KeyInput(static_cast<WORD>(nKey & 0xFFFF), true)};
    return Send(arrUp);
}

bool TestRealClick(FW_HWND hWnd, int nClicks, int x, int y)
{
    const HWND h = Win32Hwnd(hWnd);
    if (h == nullptr || !::IsWindow(h))
        return false;
    RECT rc{};
    ::GetClientRect(h, &rc);
    POINT pt{x < 0 || y < 0 ? rc.right / 2 : x, x < 0 || y < 0 ? rc.bottom / 2 : y};
    ::ClientToScreen(h, &pt);
    // Absolute pointer positions span 0..65535 over the primary screen.
    const int cxScreen = GetSystemMetrics(SM_CXSCREEN);
    const int cyScreen = GetSystemMetrics(SM_CYSCREEN);
    // Every event carries the point: a press without one lands wherever
    // the pointer is when Wine queues it, and on a busy machine that was
    // not always the point just moved to (a double click's second press
    // went astray in 2 of 6 runs).
    INPUT at{};
    at.type = INPUT_MOUSE;
    at.mi.dx = static_cast<LONG>((pt.x * 65535 + cxScreen / 2) / (cxScreen - 1));
    at.mi.dy = static_cast<LONG>((pt.y * 65535 + cyScreen / 2) / (cyScreen - 1));
    const auto event = [&at](DWORD dwButton) {
        INPUT input = at;
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | dwButton;
        return input;
    };
    std::vector<INPUT> arrInputs{event(0)};
    for (int i = 0; i < nClicks; ++i) {
        arrInputs.push_back(event(MOUSEEVENTF_LEFTDOWN));
        arrInputs.push_back(event(MOUSEEVENTF_LEFTUP));
    }
    return Send(arrInputs);
}
