#pragma once
// Driving the real quelt program from a test: started as a process of its
// own under an X display, its windows listed and pressed with xdotool, the
// machine mocked with umockdev (libudev sees it, and its /dev/usb/lpN node
// leads to the test).

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

struct _UMockdevTestbed;

// The output of a helper command (xdotool, xwininfo), or "" when it fails.
std::string CaptureOutput(const std::string& strCommand);

struct SWindow {
    std::string strId;
    int cx = 0;
    int cy = 0;
};

// The shown windows of a process, as the X server knows them.
std::vector<SWindow> ShownWindows(pid_t pid);

// A key press in a window, given the focus first.
void PressKey(const std::string& strId, const char* pszKey);
// A click of the first button at (x, y) in a window.
void ClickIn(const std::string& strId, int x, int y);

struct SProgramStart {
    std::vector<std::string> listArgs;
    // The folder it starts in; the test's own when empty.
    std::filesystem::path pathCwd;
    // Without a display the X11 plug-in fails loudly, so a run that opened
    // a window could not pass.
    bool bDisplay = true;
    // Added to the environment (after the test's, minus what is set here).
    std::vector<std::string> listEnv;
    // The user's runtime folder, shared by the copies of one session; a
    // folder of the program's own when empty.
    std::filesystem::path pathRuntime;
    // XDG_RUNTIME_DIR as given instead (a relative path, one that is not
    // there); with an empty value the variable is not set at all.
    std::optional<std::string> optRuntimeValue;
    // The one-copy rule is per user, and every test runs as the same user:
    // each program runs in a network namespace of its own (the one-copy
    // socket's namespace), as another session would, unless it joins that
    // of the program given here, as a second start in the same session.
    pid_t pidSession = 0;
};

// A started program: its pid and what it writes to standard error and
// standard output. Killed when the object goes, if it still runs.
class CProgram {
public:
    CProgram(const std::filesystem::path& pathExe, const SProgramStart& start);
    ~CProgram();
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Running();
    // Waits for its end; its wait status, or -1 on time-out.
    int WaitStatus(std::chrono::milliseconds msTimeout);
    // Waits for its end; its exit status, or -1 for a time-out or a signal.
    int WaitExit(std::chrono::milliseconds msTimeout);
    const std::string& Err();
    const std::string& Out();

private:
    void ReadPipes();

    CTempDir m_dirRuntime;
    pid_t m_pid = -1;
    int m_fdErr = -1;
    int m_fdOut = -1;
    bool m_bEnded = false;
    int m_nStatus = -1;
    std::string m_strErr;
    std::string m_strOut;
};

using FWindowsDone = std::function<bool(const std::vector<SWindow>&)>;

// Waits until fnDone holds for the program's shown windows; false on
// time-out or when the program ends first.
bool WaitWindows(CProgram& program, const FWindowsDone& fnDone, std::chrono::milliseconds msTimeout,
                 std::vector<SWindow>& listWindows);

// Presses Enter in a window until fnDone holds for the program's shown
// windows. The program drops a press given before the screen it lands on
// was shown (the screen that follows a blocking step, or one that changes
// without a window appearing, cannot be watched from here), so a press
// that found the old screen is given again, as a user would.
bool PressEnterUntil(CProgram& program, const std::string& strId, const FWindowsDone& fnDone,
                     std::chrono::milliseconds msTimeout, std::vector<SWindow>& listWindows);

// A umockdev testbed for the programs a test starts (they see it through
// Environment()); empty until devices are added.
class CTestbed {
public:
    CTestbed();
    ~CTestbed();
    CTestbed(const CTestbed&) = delete;
    CTestbed& operator=(const CTestbed&) = delete;

    // Adds the devices of a umockdev description and gives the machine's
    // end of its node pszNode (such as "/dev/usb/lp0"), raw, and never
    // inherited by a program: holding it open, the program would not see
    // the machine hang up. -1 (and a test failure) when that fails.
    int AddMachine(const std::filesystem::path& pathDescription, const char* pszNode);
    void RemoveDevice(const char* pszSysPath);
    // LD_PRELOAD and UMOCKDEV_DIR for a program that is to see the testbed.
    std::vector<std::string> Environment() const;

private:
    _UMockdevTestbed* m_pTestbed = nullptr;
};

// The machine's side of a mocked node: answers the version query, then
// takes the stream, or only its first cbStreamLimit bytes: after those it
// stays connected and reads nothing more.
class CMachineEnd {
public:
    CMachineEnd(int fd, std::string strReply, std::size_t cbStreamLimit = SIZE_MAX);
    ~CMachineEnd();
    CMachineEnd(const CMachineEnd&) = delete;
    CMachineEnd& operator=(const CMachineEnd&) = delete;

    // The cable comes out: the machine's end of the node closes (its
    // number stays taken, now by /dev/null, for the testbed to close).
    void Unplug();
    std::string Received();

private:
    void Run();

    int m_fd;
    std::string m_strReply;
    std::size_t m_cbLimit;
    std::atomic<bool> m_bStop{false};
    std::mutex m_mutex;
    std::string m_strReceived;
    std::thread m_thread;
};
