#pragma once
// What each platform folder of the application layer defines, in one file
// named after this header (app/win32/AppPlatform.cpp,
// app/linux/AppPlatform.cpp), besides the program entry of each platform
// (app/<platform>/Main.cpp).

#include <cstdint>
#include <memory>
#include <string>

// The user's interface language as a 16-bit Windows language id:
// GetUserDefaultUILanguage on Windows; on Linux the user's locale
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) mapped to the same ids.
std::uint16_t GetUserUiLanguage();

// A path as the user gave it, made full against the folder the program was
// started in (GetFullPathNameW on Windows). An empty path stays empty.
std::wstring GetFullPath(const std::wstring& strPath);

// Writes a text to the process's standard error or standard output, when
// it has one (Windows: a windowed program without them writes to the
// console of the program that started it, a cmd window, when there is one).
void WriteStandardError(const std::wstring& strText);
void WriteStandardOutput(const std::wstring& strText);

// Asks the user for a firmware package with the desktop's file chooser
// (Linux: *.bin files; Windows: the system's file-open dialog showing
// <model>_*.bin), over the main window; strPath, when not empty, is the
// previous pick, and the chooser opens in its folder. True with the full
// path of the picked file in strPath; false when the user cancels.
bool ChoosePackageFile(std::wstring& strPath);

// Why a picked file was not taken as the package.
enum class EPickRefusal {
    Name,        // its name does not have the package form
    PathLength,  // its path does not fit the state's 260 characters
    TooLarge,    // larger than the largest package taken (CB_PACKAGE_MAX)
    NotAFile,    // a folder, or gone
};
// Says why the pick strPath was refused (RefusalText in
// app/PackageSource.h) in a message over the main window with Retry and
// Close: true to choose again, false to end.
bool ExplainRefusedPick(EPickRefusal eWhy, const std::wstring& strPath);

// Requests that reach the program from outside, handed to the UI thread's
// event loop (Linux: signals, through a pipe, and a second copy's call
// over the one-copy socket; Windows: none, the second copy brings the
// first one's window forward itself).
struct PROCESS_REQUESTS {
    // A termination request (nCode: the signal) that arrived while end
    // requests were deferred.
    void (*pfnEnd)(int nCode);
    // Another copy of the program asks for this one's window (on Linux
    // with its activation token, when it had one, in XDG_ACTIVATION_TOKEN
    // for the length of the call).
    void (*pfnToFront)();
};
// Installs the handlers; call once, on the UI thread, with the window
// system up. Until then every request has its default effect.
void WatchProcessRequests(const PROCESS_REQUESTS& handlers);
// While deferred, a termination request reaches pfnEnd instead of ending
// the process at once (its default).
void DeferEndRequests(bool bDefer) noexcept;
// Ends the process as the request would have by default.
[[noreturn]] void EndOnRequest(int nCode);

// The system stays awake and refuses to shut down or log out while an
// object lives (Windows: the thread's execution state and a shutdown block
// reason on hMain, whose end-session query is answered FALSE; Linux: a
// logind inhibitor lock "sleep:shutdown" in mode "block" on the system bus,
// and the desktop portal's inhibitor of logout, user switch and suspend on
// the session bus, each skipped with a debugger line when it is not there).
// IsHeld: the system's part (logind on Linux). UI thread.
class CStayAwake {
public:
    explicit CStayAwake(std::uintptr_t hMain);
    ~CStayAwake();
    CStayAwake(const CStayAwake&) = delete;
    CStayAwake& operator=(const CStayAwake&) = delete;
    // Whether the hold was granted.
    bool IsHeld() const noexcept;
    struct Impl;

private:
    std::unique_ptr<Impl> m_pImpl;
};

// One copy of the program per user session (Windows: a named mutex in the
// session's Local\ namespace; Linux: a listening socket in the abstract
// namespace named after the user id, which needs no folder and no file and
// goes with its process). Construct it after WatchProcessRequests.
class CSessionLock {
public:
    CSessionLock();
    ~CSessionLock();
    CSessionLock(const CSessionLock&) = delete;
    CSessionLock& operator=(const CSessionLock&) = delete;
    // False when another copy holds the lock. A lock that cannot be made
    // at all (or, on Linux, a name held by a program of another user) lets
    // the program run, with a debugger line.
    bool IsFirst() const noexcept;
    // Asks the copy that holds the lock to bring its window to the front
    // (on Linux handing it this process's XDG_ACTIVATION_TOKEN, if set).
    void CallOtherCopy() const;
    struct Impl;

private:
    std::unique_ptr<Impl> m_pImpl;
};
