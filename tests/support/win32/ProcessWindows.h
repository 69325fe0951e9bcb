#pragma once
// The top-level windows of another process, for tests that watch a real
// program from the outside.

#include <windows.h>

#include <vector>

namespace quelt_test {

struct SProcessWindows {
    DWORD dwProcess;
    std::vector<HWND> arrWindows;
};

inline BOOL CALLBACK CollectProcessWindow(HWND hWnd, LPARAM lParam)
{
    auto& ctx = *reinterpret_cast<SProcessWindows*>(lParam);
    DWORD dwOwner = 0;
    GetWindowThreadProcessId(hWnd, &dwOwner);
    if (dwOwner == ctx.dwProcess)
        ctx.arrWindows.push_back(hWnd);
    return TRUE;
}

// Every top-level window of the process, hidden ones too, in Z order.
inline std::vector<HWND> ProcessTopLevels(DWORD dwProcess)
{
    SProcessWindows ctx{dwProcess, {}};
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&ctx));
    return ctx.arrWindows;
}

}  // namespace quelt_test
