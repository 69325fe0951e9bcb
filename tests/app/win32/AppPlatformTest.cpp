// What app/win32/AppPlatform.cpp gives the application, under Wine:
// CStayAwake (while it lives the UI thread keeps the system awake and the
// main window refuses the end of the session; afterwards both are given
// back) and the usage line on standard error.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/AppPlatform.h"

namespace {

class CWindow {
public:
    CWindow()
        : m_hWnd(CreateWindowExW(0, L"STATIC", L"quelt-main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr))
    {
    }
    ~CWindow()
    {
        if (m_hWnd != nullptr)
            DestroyWindow(m_hWnd);
    }
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;
    HWND Handle() const noexcept { return m_hWnd; }

private:
    HWND m_hWnd;
};

// The execution state the thread holds now (setting it to what it was
// before the call).
EXECUTION_STATE ThreadState()
{
    const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(state);
    return state;
}

TEST(StayAwake, RefusesTheSessionEndAndKeepsTheSystemAwakeWhileItLives)
{
    CWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    SetThreadExecutionState(ES_CONTINUOUS);
    EXPECT_NE(SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, 0), 0);
    {
        CStayAwake hold(reinterpret_cast<std::uintptr_t>(window.Handle()));
        EXPECT_TRUE(hold.IsHeld());
        EXPECT_EQ(SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, 0), 0);
        EXPECT_EQ(SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0,
                               static_cast<LPARAM>(static_cast<ULONG_PTR>(ENDSESSION_LOGOFF))),
                  0);
        const EXECUTION_STATE state = ThreadState();
        EXPECT_EQ(state & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED)
            << std::hex << state;
        // The window still handles everything else.
        EXPECT_TRUE(SetWindowTextW(window.Handle(), L"still here"));
    }
    EXPECT_NE(SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, 0), 0);
    EXPECT_EQ(ThreadState() & ES_SYSTEM_REQUIRED, 0u);
}

// On a console the text shows as it is, whatever the console's code page:
// UTF-8 bytes written to it would show as other characters.
TEST(StandardError, AConsoleShowsTheTextAsItIs)
{
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    const HANDLE hConsole = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hConsole, INVALID_HANDLE_VALUE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(hConsole, &info));
    const HANDLE hErr = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, hConsole);
    const std::wstring strText = L"usage: \u00DCbung-\u0416.exe [PACKAGE]";
    WriteStandardError(strText + L"\n");
    SetStdHandle(STD_ERROR_HANDLE, hErr);
    std::wstring strShown(strText.size(), L'\0');
    DWORD cchRead = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(hConsole, strShown.data(), static_cast<DWORD>(strShown.size()),
                                            info.dwCursorPosition, &cchRead));
    strShown.resize(cchRead);
    EXPECT_EQ(strShown, strText);
    CloseHandle(hConsole);
    FreeConsole();
}

}  // namespace
