#include "app/Language.h"

#include <algorithm>
#include <array>

namespace {

// Primary language ids that have a picture block of their own.
constexpr std::array<std::uint16_t, 18> SUPPORTED_PRIMARY_IDS = {
    4, 5, 6, 7, 10, 12, 16, 17, 18, 19, 21, 22, 25, 29, 30, 31, 33, 100,
};

}  // namespace

std::uint16_t ChooseLangBase(std::uint16_t wLangId) noexcept
{
    std::uint16_t wPrimary = static_cast<std::uint16_t>(wLangId & 0xFFu);
    if (std::find(SUPPORTED_PRIMARY_IDS.begin(), SUPPORTED_PRIMARY_IDS.end(), wPrimary) ==
        SUPPORTED_PRIMARY_IDS.end()) {
        wPrimary = LANG_ID_ENGLISH;
    }
    return static_cast<std::uint16_t>(wPrimary << 8);
}
