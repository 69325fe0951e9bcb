#pragma once
// The program's command line: "quelt [PACKAGE]", "quelt --help",
// "quelt --version". Without an argument the package is looked for beside
// the program; with one that is not an option, that file is the package.
// Each platform's entry hands its arguments here before the window system
// starts.

#include <string>
#include <vector>

#include "app/ExitStatus.h"

class CQueltApp;

enum class ECommand {
    Run,      // the wizard
    Help,     // the usage to standard output
    Version,  // the program's version to standard output
    Usage,    // anything else: the usage to standard error
};

struct COMMAND_LINE {
    ECommand eCommand = ECommand::Usage;
    bool bPackage = false;    // a package was named
    std::wstring strPackage;  // as it was given
};

// arrArgs: the arguments after the program's name. Every argument that
// begins with "-" is an option: --help and --version, alone. "/?", the
// way Windows users ask a program for help, is --help too (no package's
// path is "/?").
COMMAND_LINE ParseCommandLine(const std::vector<std::wstring>& arrArgs);

// The usage line for the program named by strArgv0 (its file name).
std::wstring UsageLine(const std::wstring& strArgv0);

// The program's version, as "1.20".
std::wstring VersionText();

// What the entry does after TakeCommandLine.
inline constexpr int RUN_WIZARD = -1;

// arrArgv: the whole command line, the program's own name first. Keeps the
// named package (as a full path) in app for the wizard's first step and
// returns RUN_WIZARD; or answers --help or --version on standard output
// (status 0) or writes the usage line to standard error (EXIT_USAGE), and
// returns the status the entry ends with before any window opens.
int TakeCommandLine(const std::vector<std::wstring>& arrArgv, CQueltApp& app);
