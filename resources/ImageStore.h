#pragma once
// The store of localised PNG images, keyed by 16-bit resource id.

#include <cstdint>
#include <memory>

#include "resources/Bitmap.h"
#include "resources/ImageIds.h"
#include "resources/PngStream.h"
#include "resources/ResourcesPlatform.h"

// Turns an image id into a resource id: 1 to 99 become wLangBase + id,
// everything else stays as it is; the result is cut to 16 bits.
std::uint16_t MapImageId(unsigned nImageId, std::uint16_t wLangBase) noexcept;
// The same with the language chosen at start-up (the state's m_wLangBase).
std::uint16_t MapImageId(unsigned nImageId) noexcept;
