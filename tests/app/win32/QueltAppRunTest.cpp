// The application run through the framework's real program entry on Win32,
// with the window system refusing every window (a thread hook, as when
// Wine's desktop process has lost its display): the wizard cannot show
// itself, says why on the debugger output and the process status says it
// did nothing.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/QueltApp.h"
#include "tests/support/DebugCapture.h"
#include "ui/fw/FwApp.h"

namespace {

LRESULT CALLBACK RefuseWindows(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND)
        return 1;  // the window is not created
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

TEST(QueltAppRun, WithoutAWindowTheProgramEndsWithStatus3)
{
    // Naming the application object links it in, as the program's entry does.
    ASSERT_EQ(CFwApp::Get(), static_cast<CFwApp*>(&theApp));
    HHOOK hHook = SetWindowsHookExW(WH_CBT, RefuseWindows, nullptr, GetCurrentThreadId());
    ASSERT_NE(hHook, nullptr);
    CDebugCapture capture;
    const int nStatus = FwRunApp(0, nullptr);
    const std::wstring strDebug = capture.Text();
    UnhookWindowsHookEx(hHook);
    EXPECT_EQ(nStatus, 3);
    // The main window's template and the system's error code.
    EXPECT_NE(strDebug.find(L"Win32 backend: dialog 201 could not be created (error "), std::wstring::npos)
        << std::string(strDebug.begin(), strDebug.end());
}

}  // namespace
