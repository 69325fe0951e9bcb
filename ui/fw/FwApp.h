#pragma once
// CFwApp: the application object. Exactly one exists, as a global; the
// backend's program entry FwRunApp calls its InitInstance once on the UI
// thread with the window system up, then asks ExitInstance for the process
// status. The application does its work inside InitInstance, in modal
// dialogs: the framework runs no message loop of its own after it.

class CFwWnd;

class CFwApp {
public:
    CFwApp() noexcept;
    virtual ~CFwApp();
    CFwApp(const CFwApp&) = delete;
    CFwApp& operator=(const CFwApp&) = delete;

    // Whether the application asks for a message loop after it: no loop is
    // run either way. The base does nothing and returns true.
    virtual bool InitInstance();
    // After InitInstance, with the window system still up: the process
    // status. The base returns m_nExitStatus.
    virtual int ExitInstance();

    // What the base ExitInstance returns: 0 unless the application could
    // not do its work (its window could not be shown).
    int m_nExitStatus = 0;

    // The window that owns modal dialogs by default; null when none.
    CFwWnd* m_pMainWnd = nullptr;

    static CFwApp* Get() noexcept;
};

// The application's main window, or null when there is no application
// object or it has none. The one place the framework and its backends read
// it from.
CFwWnd* FwGetMainWnd() noexcept;

// Program entry of the installed window system: sets up the backend, runs
// the application object's InitInstance and returns ExitInstance's status.
// Defined by the backend (ui/fw/qt/QtSession.cpp on Linux,
// ui/fw/win32/Win32Session.cpp on Windows).
int FwRunApp(int argc, char** argv);
