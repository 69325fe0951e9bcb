#pragma once
// Finding the one firmware package beside the program.

#include "base/AppState.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest package taken. Each transfer attempt reads the package whole
// into memory, so that the machine gets one consistent package whatever
// happens to the file meanwhile. The machine's firmware packages are about
// a megabyte; 64 times that leaves room for any later one and is still a
// copy every computer that runs the wizard holds with ease. A larger file
// is refused at the package step (with MSG_PACKAGE_TOO_LARGE), before the
// user is sent through update mode.
inline constexpr std::uint64_t CB_PACKAGE_MAX = std::uint64_t{64} << 20;

// Drive and directory of a program path, ending in a separator
// ("C:\Tools\Updater\update.exe" gives "C:\Tools\Updater\"). The drive takes
// at most 2 characters and the directory at most 255; false when a part or
// the joined result does not fit.
bool SplitModuleDir(std::wstring_view strModulePath, wchar_t (&szDir)[CCH_MAX_PATH]);

// The folder of the running program, as SplitModuleDir gives it.
bool GetModuleDir(wchar_t (&szDir)[CCH_MAX_PATH]);

// Looks for the package in pszFolder. True when exactly one "*.bin" entry
// is there, its name is accepted, it holds at most CB_PACKAGE_MAX bytes (a
// larger one writes MSG_PACKAGE_TOO_LARGE to DebugOutput) and both texts
// fitted into app's buffers, which are then written; otherwise false and
// app is untouched.
bool FindFirmwareFileIn(const wchar_t* pszFolder, CAppState& app);

// FindFirmwareFileIn for the program's own folder and the process's state:
// 1 when found, 0 otherwise.
int FindFirmwareFile();

// Takes a package the user named (pszPath, a full path) the way discovery
// takes the one it finds in a folder: it must be an entry that the folder's
// "*.bin" listing holds (so not a folder, nor missing), its name must be
// accepted, its size within the bound, and folder, pattern and path must
// fit the same limits. Other
// "*.bin" files beside it do not matter. True when app's buffers were
// written; otherwise false and app is untouched.
bool FindFirmwareFileAt(const wchar_t* pszPath, CAppState& app);
