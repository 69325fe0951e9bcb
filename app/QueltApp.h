#pragma once
// The application object: the framework's application with the state that
// the subsystems share (base/AppState.h).

#include "base/AppState.h"
#include "ui/fw/FwApp.h"

#include <string>

#include "app/ExitStatus.h"

// The status of a program whose wizard window could not be made.
inline constexpr int EXIT_NO_WINDOW = EXIT_NO_UPDATE;

class CQueltApp : public CFwApp, public CAppState {
public:
    // Makes its state the process's; the state starts zero-filled.
    CQueltApp() noexcept;
    ~CQueltApp() override;
    CQueltApp(const CQueltApp&) = delete;
    CQueltApp& operator=(const CQueltApp&) = delete;

    // Start-up: chooses the language block, runs the wizard modally and
    // destroys it (with every picture it holds). Returns false: no message
    // loop follows, the process ends, with EXIT_NO_WINDOW when the wizard's
    // window could not be made.
    bool InitInstance() override;

    // The package named on the command line (TakeCommandLine), as a full
    // path; when none was named the wizard looks beside the program.
    bool m_bPackageNamed = false;
    std::wstring m_strPackage;
};

// The one application object, alive for the whole process.
extern CQueltApp theApp;
