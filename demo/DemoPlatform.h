#pragma once
// What the demo measures differently on each platform (demo/linux,
// demo/win32).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The program's arguments as the user gave them, the program's name first:
// on Windows from the wide command line (argv holds them in the ANSI code
// page, which cannot name every path), on Linux argv read as UTF-8.
std::vector<std::wstring> DemoArguments(int argc, char** argv);
// A file path from an argument.
std::filesystem::path DemoPath(const std::wstring& strArg);

// Milliseconds since the operating system started this process.
double DemoMsSinceProcessStart();
// The peak resident set (working set) of this process, in MiB.
double DemoPeakMemoryMiB();
// Calls fn once, from the event loop, once the title window has been
// painted: on Linux once the screen (the frame buffer) has shown it, or
// has not within the title's time, printing when that was and whether it
// stayed; on Windows once it shows with nothing left to paint.
void DemoOnTitlePainted(std::function<void()> fn);
