// CStayAwake on Windows, under Wine: while it lives the UI thread keeps the
// system awake (its execution state) and the main window refuses the end
// of the session; afterwards both are given back.

#include <gtest/gtest.h>

#include <windows.h>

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
        EXPECT_EQ(SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
        const EXECUTION_STATE state = ThreadState();
        EXPECT_EQ(state & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED) << std::hex << state;
        // The window still handles everything else.
        EXPECT_TRUE(SetWindowTextW(window.Handle(), L"still here"));
    }
    EXPECT_NE(SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, 0), 0);
    EXPECT_EQ(ThreadState() & ES_SYSTEM_REQUIRED, 0u);
}

}  // namespace
