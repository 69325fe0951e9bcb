#pragma once
// Finding the one firmware package beside the program.

#include "base/AppState.h"

#include <string>
#include <string_view>
#include <vector>

// Drive and directory of a program path, ending in a separator
// ("C:\Tools\Updater\update.exe" gives "C:\Tools\Updater\"). The drive takes
// at most 2 characters and the directory at most 255; false when a part or
// the joined result does not fit.
bool SplitModuleDir(std::wstring_view strModulePath, wchar_t (&szDir)[CCH_MAX_PATH]);

// The folder of the running program, as SplitModuleDir gives it.
bool GetModuleDir(wchar_t (&szDir)[CCH_MAX_PATH]);

// Looks for the package in pszFolder. 1 when exactly one "*.bin" entry is
// there, its name is accepted and both texts fitted into app's buffers,
// which are then written; otherwise 0 and app is untouched.
int FindFirmwareFileIn(const wchar_t* pszFolder, CAppState& app);

// FindFirmwareFileIn for the program's own folder and the process's state.
int FindFirmwareFile();

// Takes a package the user named (pszPath, a full path) the way discovery
// takes the one it finds in a folder: it must be an entry that the folder's
// "*.bin" listing holds (so not a folder, nor missing), its name must be
// accepted, and folder, pattern and path must fit the same limits. Other
// "*.bin" files beside it do not matter. 1 when app's buffers were written;
// otherwise 0 and app is untouched.
int FindFirmwareFileAt(const wchar_t* pszPath, CAppState& app);
