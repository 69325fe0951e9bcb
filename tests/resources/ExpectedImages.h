#pragma once
// What every language block holds, written out independently of the
// picture folders and the generated catalogue, so the tests can hold the
// embedded pictures against it: a block for every language of the list
// (resources/Languages.txt), each with these pictures.

#include <array>
#include <cstddef>
#include <cstdint>

#include "resources/Languages.h"

inline constexpr std::array<std::uint16_t, LANGUAGE_BLOCKS.size()> ARR_LANG_BASES = [] {
    std::array<std::uint16_t, LANGUAGE_BLOCKS.size()> arr{};
    for (std::size_t i = 0; i < arr.size(); ++i)
        arr[i] = LANGUAGE_BLOCKS[i].wBlock;
    return arr;
}();

// Relative ids of a block: 6 and 14 are absent.
inline constexpr std::array<unsigned, 22> ARR_PRESENT_IDS = {1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12,
                                                             13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

inline constexpr std::size_t CN_PICTURES = ARR_LANG_BASES.size() * ARR_PRESENT_IDS.size();
static_assert(CN_PICTURES == 418);
