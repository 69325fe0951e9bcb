#pragma once
// Capacities of the fixed text buffers that the layers hand each other,
// terminator included.

#include <cstddef>

inline constexpr std::size_t CCH_MAX_PATH = 260;
inline constexpr std::size_t CCH_FIRMWARE_VER = 256;
