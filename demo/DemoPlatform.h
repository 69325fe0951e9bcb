#pragma once
// What the demo measures differently on each platform (demo/linux,
// demo/win32).

#include <functional>

// Milliseconds since the operating system started this process.
double DemoMsSinceProcessStart();
// The peak resident set (working set) of this process, in MiB.
double DemoPeakMemoryMiB();
// Calls fn once, from the event loop, right after the title window has
// first been painted.
void DemoOnTitlePainted(std::function<void()> fn);
