#include "tests/ui/GuiTestDriver.h"

#include "ui/fw/win32/Win32Backend.h"

bool TestRequestClose(FW_HWND hWnd)
{
    const HWND h = Win32Hwnd(hWnd);
    if (h == nullptr || !::IsWindow(h))
        return false;
    // What the close box and Alt+F4 send through the default handling.
    return ::PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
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
