#pragma once
// What the marker plugins do when loaded: leave "<the plugin's path>.loaded"
// beside it, so a test sees that Qt loaded a plugin someone had put there.

#include <dlfcn.h>

#include <fstream>
#include <string>

inline bool MarkLoaded(const void* pAddress)
{
    Dl_info info{};
    if (dladdr(pAddress, &info) == 0 || info.dli_fname == nullptr)
        return false;
    std::ofstream(std::string(info.dli_fname) + ".loaded") << "loaded\n";
    return true;
}
