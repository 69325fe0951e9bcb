#pragma once
// The program's command line: "quelt [PACKAGE]". Without an argument the
// package is looked for beside the program; with one that is not an option,
// that file is the package. Each platform's entry hands its arguments here
// before the window system starts.

#include <string>
#include <vector>

class CQueltApp;

struct COMMAND_LINE {
    bool bValid = false;      // false: anything but nothing or one package
    bool bPackage = false;    // a package was named
    std::wstring strPackage;  // as it was given
};

// The status of a program ended by its usage line.
inline constexpr int EXIT_USAGE = 2;

// arrArgs: the arguments after the program's name. Every argument that
// begins with "-" is an option, and there are none.
COMMAND_LINE ParseCommandLine(const std::vector<std::wstring>& arrArgs);

// The usage line for the program named by strArgv0 (its file name).
std::wstring UsageLine(const std::wstring& strArgv0);

// arrArgv: the whole command line, the program's own name first. Keeps the
// named package (as a full path) in app for the wizard's first step and
// returns true; or writes the usage line to standard error and returns
// false, and the entry then ends with EXIT_USAGE before any window opens.
bool TakeCommandLine(const std::vector<std::wstring>& arrArgv, CQueltApp& app);
