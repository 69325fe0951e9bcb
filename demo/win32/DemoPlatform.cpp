/*
 * Answers the demo's questions about time, memory and arguments with direct Win32 queries, and
 * finds the title's first complete paint by polling its window from a ticker. A failed query
 * yields 0 or an empty list.
 */
#include "demo/DemoPlatform.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <memory>

#include "ui/SplashDlg.h"
#include "ui/fw/FwProbe.h"

double DemoMsSinceProcessStart()
{
    FILETIME ftCreation{}, ftExit{}, ftKernel{}, ftUser{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &ftCreation, &ftExit, &ftKernel, &ftUser))
        return 0;
    FILETIME ftNow{};
    ::GetSystemTimePreciseAsFileTime(&ftNow);
    const auto ticks = [](const FILETIME& ft) {
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
        return (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    };
    // A difference of 2,500,000 gives 250 ms.
    return static_cast<double>(ticks(ftNow) - ticks(ftCreation)) / 10000.0;  // 100 ns units
}

double DemoPeakMemoryMiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

void DemoOnTitlePainted(std::function<void()> fn)
{
    // The title counts as painted once it shows with nothing left to paint.
    struct SWatch {
        std::function<void()> fn;
        std::unique_ptr<CFwTicker> pTicker;
    };
    auto* pWatch = new SWatch{std::move(fn), nullptr};  // lives as long as the program
    pWatch->pTicker = std::make_unique<CFwTicker>(1, [pWatch] {
        if (!pWatch->fn || CSplashDlg::s_pSplash == nullptr)
            return;
        const HWND hWnd = reinterpret_cast<HWND>(CSplashDlg::s_pSplash->GetSafeHwnd());
        // With a null rectangle and FALSE this only asks whether an update region exists; the
        // pending paint stays pending.
        if (!::IsWindowVisible(hWnd) || ::GetUpdateRect(hWnd, nullptr, FALSE))
            return;
        // Emptied before the call, so a tick that arrives while fnDone runs cannot start it again;
        // later ticks return at once.
        auto fnDone = std::move(pWatch->fn);
        pWatch->fn = nullptr;
        fnDone();
    });
}

std::vector<std::wstring> DemoArguments(int, char**)
{
    std::vector<std::wstring> arrArgs;
    int nArgs = 0;
    LPWSTR* ppszArgs = ::CommandLineToArgvW(::GetCommandLineW(), &nArgs);
    if (ppszArgs == nullptr)
        return arrArgs;
    // Copied first, because the one LocalFree releases the array and its strings together.
    for (int i = 0; i < nArgs; ++i)
        arrArgs.emplace_back(ppszArgs[i]);
    ::LocalFree(ppszArgs);
    return arrArgs;
}

std::filesystem::path DemoPath(const std::wstring& strArg)
{
    return std::filesystem::path(strArg);
}
