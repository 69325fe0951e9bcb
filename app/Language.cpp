/*
 * Picks the picture block for a language id, falling back to English.
 */
#include "app/Language.h"

#include "resources/Languages.h"

#include <algorithm>

// For 0x0407 the low byte 0x07 gives block 0x0700; the sublanguage 0x04 drops out.
std::uint16_t ChooseLangBase(std::uint16_t wLangId) noexcept
{
    // The primary language id is the block's high byte.
    const auto wBlock = static_cast<std::uint16_t>((wLangId & 0xFFu) << 8);
    const bool bKnown = std::any_of(LANGUAGE_BLOCKS.begin(), LANGUAGE_BLOCKS.end(),
                                    [wBlock](const SLanguageBlock& lang) { return lang.wBlock == wBlock; });
    return bKnown ? wBlock : static_cast<std::uint16_t>(LANG_ID_ENGLISH << 8);
}
