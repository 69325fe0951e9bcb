// "Quelt.exe [PACKAGE]" for real under Wine: the built program, copied
// alone into a folder, started with each command line (standard error to a
// pipe); its windows are found by their structure, its exit code read.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/win32/ProcessWindows.h"
#include "tests/support/win32/ProgramRun.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto WAIT_LIMIT = 60s;  // a loaded machine under Wine is slow

bool WaitFor(const std::function<bool()>& fnReady)
{
    const auto tEnd = Clock::now() + WAIT_LIMIT;
    while (!fnReady()) {
        if (Clock::now() >= tEnd)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

int CountButtons(HWND hWnd)
{
    int n = 0;
    for (HWND h = GetWindow(hWnd, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        ++n;
    return n;
}

// The main window (three buttons) and whether a visible window it owns
// (the title) is up.
struct WINDOWS {
    HWND hMain = nullptr;
    bool bOwnedShown = false;
};

WINDOWS FindWindows(DWORD dwProcess)
{
    const std::vector<HWND> arrWindows = quelt_test::ProcessTopLevels(dwProcess);
    WINDOWS w;
    for (HWND h : arrWindows)
        if (CountButtons(h) == 3)
            w.hMain = h;
    for (HWND h : arrWindows)
        if (h != w.hMain && w.hMain != nullptr && GetWindow(h, GW_OWNER) == w.hMain && IsWindowVisible(h))
            w.bOwnedShown = true;
    return w;
}

enum class EOutcome { Connect, EndsAfterTitle, Usage, Help, Version };

struct RUN_CASE {
    const char* pszName;
    std::wstring strArgs;  // "@" stands for the package folder (quoted)
    EOutcome eOutcome;
};
void PrintTo(const RUN_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

const RUN_CASE CASES[] = {
    {"PackageByFullPath", L"@KORVI_Ver1.20.bin", EOutcome::Connect},
    {"PackageInAFolderWithSpaces", L"@my packages\\KORVI_Ver1.30.bin", EOutcome::Connect},
    {"RefusedName", L"@notes.bin", EOutcome::EndsAfterTitle},
    {"Folder", L"@KORVI_Ver9.99.bin", EOutcome::EndsAfterTitle},
    {"MissingFile", L"@KORVI_Ver1.21.bin", EOutcome::EndsAfterTitle},
    {"TwoArguments", L"one.bin two.bin", EOutcome::Usage},
    {"UnknownOption", L"--verbose", EOutcome::Usage},
    {"HelpOption", L"--help", EOutcome::Help},
    {"HelpTheWindowsWay", L"/?", EOutcome::Help},
    {"VersionOption", L"--version", EOutcome::Version},
    {"HelpWithAPackage", L"--help one.bin", EOutcome::Usage},
};

class QueltCommandLine : public testing::TestWithParam<RUN_CASE> {
protected:
    void SetUp() override
    {
        m_exe = m_dirProgram.Path() / "Quelt.exe";
        ASSERT_TRUE(CopyFileW(std::filesystem::path(QUELT_EXE).wstring().c_str(), m_exe.wstring().c_str(), FALSE));
        for (const char* pszName : {"KORVI_Ver1.20.bin", "notes.bin", "my packages\\KORVI_Ver1.30.bin"})
            m_dirPackages.WriteFile(pszName, "package");
        m_dirPackages.MakeDir("KORVI_Ver9.99.bin");
    }

    CTempDir m_dirProgram;
    CTempDir m_dirPackages;
    std::filesystem::path m_exe;
};

TEST_P(QueltCommandLine, Run)
{
    const RUN_CASE& c = GetParam();
    std::wstring strArgs = c.strArgs;
    if (!strArgs.empty() && strArgs[0] == L'@')
        strArgs = L"\"" + m_dirPackages.FolderText() + strArgs.substr(1) + L"\"";
    CProgram program(m_exe, strArgs);
    ASSERT_TRUE(program.IsStarted());

    switch (c.eOutcome) {
    case EOutcome::Usage:
    case EOutcome::Help:
    case EOutcome::Version: {
        const std::string strUsage = "usage: Quelt.exe [PACKAGE | --help | --version]\n";
        ASSERT_TRUE(WaitFor([&] { return program.HasEnded(); }));
        EXPECT_EQ(program.ExitCode(), c.eOutcome == EOutcome::Usage ? 2u : 0u);
        EXPECT_EQ(program.Err(), c.eOutcome == EOutcome::Usage ? strUsage : "");
        EXPECT_EQ(program.Out(), c.eOutcome == EOutcome::Help      ? strUsage
                                 : c.eOutcome == EOutcome::Version ? "1.20\n"
                                                                   : "");
        EXPECT_EQ(FindWindows(program.Id()).hMain, nullptr);
        break;
    }
    case EOutcome::Connect:
        // The title, then the main window alone with OK in the centre.
        ASSERT_TRUE(WaitFor([&] { return FindWindows(program.Id()).bOwnedShown; })) << "no title";
        ASSERT_TRUE(WaitFor([&] {
            const WINDOWS w = FindWindows(program.Id());
            return w.hMain != nullptr && !w.bOwnedShown && IsWindowVisible(GetDlgItem(w.hMain, 1001)) &&
                   IsWindowEnabled(GetDlgItem(w.hMain, 1001));
        })) << "no connect screen";
        EXPECT_FALSE(program.HasEnded());
        break;
    case EOutcome::EndsAfterTitle:
        ASSERT_TRUE(WaitFor([&] { return program.HasEnded() || FindWindows(program.Id()).bOwnedShown; }));
        ASSERT_TRUE(WaitFor([&] { return program.HasEnded(); }));
        EXPECT_EQ(program.ExitCode(), 3u);  // ended before any update
        EXPECT_EQ(program.Err(), "");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QueltCommandLine, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<RUN_CASE>& param) {
                             return std::string(param.param.pszName);
                         });

// Typed in a console window (cmd): the windowed program has no standard
// streams of its own, so it writes to the console it was started from.
struct CONSOLE_CASE {
    const char* pszName;
    std::wstring strArgs;
    std::wstring strShown;  // what the console shows after the call
};
void PrintTo(const CONSOLE_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class QueltConsole : public testing::TestWithParam<CONSOLE_CASE> {};

TEST_P(QueltConsole, TheAnswerShowsInTheConsoleItWasTypedIn)
{
    const CONSOLE_CASE& c = GetParam();
    CTempDir dirProgram;
    const std::filesystem::path exe = dirProgram.Path() / "Quelt.exe";
    ASSERT_TRUE(CopyFileW(std::filesystem::path(QUELT_EXE).wstring().c_str(), exe.wstring().c_str(), FALSE));
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    const HANDLE hConsole = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hConsole, INVALID_HANDLE_VALUE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(hConsole, &info));
    // As a cmd window starts a windowed program on Windows: it has no
    // standard handles (Wine would hand its console's down otherwise).
    std::wstring strCommand = L"\"" + exe.wstring() + L"\" " + c.strArgs;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe.wstring().c_str(), strCommand.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               dirProgram.FolderText().c_str(), &si, &pi));
    const DWORD dwWait = WaitForSingleObject(pi.hProcess, 60000);
    DWORD dwExit = 99;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    if (dwWait != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_EQ(dwWait, WAIT_OBJECT_0);
    EXPECT_EQ(dwExit, 0u);
    std::wstring strShown(c.strShown.size(), L'\0');
    DWORD cchRead = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(hConsole, strShown.data(), static_cast<DWORD>(strShown.size()),
                                            info.dwCursorPosition, &cchRead));
    strShown.resize(cchRead);
    EXPECT_EQ(strShown, c.strShown);
    CloseHandle(hConsole);
    FreeConsole();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueltConsole,
    testing::Values(CONSOLE_CASE{"Help", L"--help", L"usage: Quelt.exe [PACKAGE | --help | --version]"},
                    CONSOLE_CASE{"HelpTheWindowsWay", L"/?", L"usage: Quelt.exe [PACKAGE | --help | --version]"},
                    CONSOLE_CASE{"Version", L"--version", L"1.20"}),
    [](const testing::TestParamInfo<CONSOLE_CASE>& param) { return std::string(param.param.pszName); });

// No package beside the program and none named: after the title the
// system's file-open dialog asks for one, over the main window; cancelled,
// the program ends before any update.
TEST(QueltWithoutPackage, AsksWithTheFileChooserAndEndsWhenItIsCancelled)
{
    CTempDir dirProgram;
    const std::filesystem::path exe = dirProgram.Path() / "Quelt.exe";
    ASSERT_TRUE(CopyFileW(std::filesystem::path(QUELT_EXE).wstring().c_str(), exe.wstring().c_str(), FALSE));
    CProgram program(exe, L"");
    ASSERT_TRUE(program.IsStarted());
    HWND hChooser = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        const WINDOWS w = FindWindows(program.Id());
        for (HWND h : quelt_test::ProcessTopLevels(program.Id())) {
            wchar_t szTitle[64] = {};
            GetWindowTextW(h, szTitle, 64);
            if (w.hMain != nullptr && h != w.hMain && GetWindow(h, GW_OWNER) == w.hMain && IsWindowVisible(h) &&
                std::wstring(szTitle) == L"Quelt")
                hChooser = h;
        }
        return program.HasEnded() || hChooser != nullptr;
    })) << "no chooser";
    ASSERT_FALSE(program.HasEnded()) << "ended without asking, status " << program.ExitCode();
    PostMessageW(hChooser, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return program.HasEnded(); }));
    EXPECT_EQ(program.ExitCode(), 3u);
}

// A window of the test's own in the foreground, so that a window that
// comes forward can be seen to.
class CForegroundWindow {
public:
    CForegroundWindow()
    {
        m_hWnd = CreateWindowExW(0, L"STATIC", L"quelt-test-foreground", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (m_hWnd != nullptr)
            SetForegroundWindow(m_hWnd);
    }
    ~CForegroundWindow()
    {
        if (m_hWnd != nullptr)
            DestroyWindow(m_hWnd);
    }
    CForegroundWindow(const CForegroundWindow&) = delete;
    CForegroundWindow& operator=(const CForegroundWindow&) = delete;
    HWND Handle() const noexcept { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
};

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Started twice in one session (a double double-click): the second copy
// opens no window, brings the first one's window back (restored, in the
// foreground) and ends; the first runs on.
TEST(QueltTwoCopies, TheSecondBringsTheFirstForwardAndEnds)
{
    CTempDir dirProgram;
    const std::filesystem::path exe = dirProgram.Path() / "Quelt.exe";
    ASSERT_TRUE(CopyFileW(std::filesystem::path(QUELT_EXE).wstring().c_str(), exe.wstring().c_str(), FALSE));
    dirProgram.WriteFile("KORVI_Ver1.20.bin", "package");

    CProgram first(exe, L"");
    ASSERT_TRUE(first.IsStarted());
    HWND hMain = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        const WINDOWS w = FindWindows(first.Id());
        hMain = w.hMain;
        return w.hMain != nullptr && !w.bOwnedShown && IsWindowEnabled(GetDlgItem(w.hMain, 1001));
    })) << "no connect screen";

    // The user put it away: minimised, another window in front.
    ShowWindow(hMain, SW_MINIMIZE);
    CForegroundWindow other;
    ASSERT_NE(other.Handle(), nullptr);
    ASSERT_TRUE(WaitFor([&] {
        PumpMessages();
        return IsIconic(hMain) && GetForegroundWindow() == other.Handle();
    })) << "the first copy's window could not be put away";

    CProgram second(exe, L"");
    ASSERT_TRUE(second.IsStarted());
    ASSERT_TRUE(WaitFor([&] {
        PumpMessages();
        return second.HasEnded();
    })) << "the second copy runs on";
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_EQ(second.Err(), "");
    EXPECT_TRUE(WaitFor([&] {
        PumpMessages();
        return !IsIconic(hMain) && GetForegroundWindow() == hMain;
    })) << "the first copy's window did not come forward";
    EXPECT_FALSE(first.HasEnded());
    EXPECT_EQ(FindWindows(first.Id()).hMain, hMain);
}

}  // namespace
