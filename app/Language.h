#pragma once
// Choice of the picture language block.

#include <cstdint>

// Primary language ids of the supported blocks, as Windows numbers them.
inline constexpr std::uint16_t LANG_ID_ENGLISH = 0x09;

// Maps a 16-bit Windows language id (primary language in the low 8 bits,
// sublanguage above) to the resource-id base of its picture block. Every
// sublanguage shares its language's block; unsupported languages and the
// neutral id 0 give English (0x0900). The low 8 bits of the result are zero.
std::uint16_t ChooseLangBase(std::uint16_t wLangId) noexcept;
