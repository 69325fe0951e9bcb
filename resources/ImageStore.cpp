/*
 * Moves ids 1 to 99 into a language block, so id 9 with base 0x0900 gives 0x0909, while 0 and 100
 * keep their value.
 */
#include "resources/ImageStore.h"

#include "base/AppState.h"

std::uint16_t MapImageId(unsigned nImageId, std::uint16_t wLangBase) noexcept
{
    if (nImageId >= 1 && nImageId <= 99) {
        return static_cast<std::uint16_t>(wLangBase + nImageId);
    }
    return static_cast<std::uint16_t>(nImageId);
}

std::uint16_t MapImageId(unsigned nImageId) noexcept
{
    return MapImageId(nImageId, CAppState::Get().m_wLangBase);
}
