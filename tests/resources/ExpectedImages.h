#pragma once
// What every language block holds, written out independently of the
// picture folders and the generated catalogue, so the tests can hold the
// embedded pictures against it.

#include <array>
#include <cstdint>

inline constexpr std::array<std::uint16_t, 19> ARR_LANG_BASES = {0x0400, 0x0500, 0x0600, 0x0700, 0x0900, 0x0A00, 0x0C00,
                                                                 0x1000, 0x1100, 0x1200, 0x1300, 0x1500, 0x1600, 0x1900,
                                                                 0x1D00, 0x1E00, 0x1F00, 0x2100, 0x6400};

// Relative ids of a block: 6 and 14 are absent.
inline constexpr std::array<unsigned, 22> ARR_PRESENT_IDS = {1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12,
                                                             13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

inline constexpr std::size_t CN_PICTURES = ARR_LANG_BASES.size() * ARR_PRESENT_IDS.size();
static_assert(CN_PICTURES == 418);
