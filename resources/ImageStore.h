#pragma once
// The store of localised PNG images, keyed by 16-bit resource id.

#include <cstdint>
#include <memory>

#include "resources/Bitmap.h"
#include "resources/ImageIds.h"
#include "resources/PngStream.h"

// Turns an image id into a resource id: 1 to 99 become wLangBase + id,
// everything else stays as it is; the result is cut to 16 bits.
std::uint16_t MapImageId(unsigned nImageId, std::uint16_t wLangBase) noexcept;
// The same with the language chosen at start-up (theApp.m_wLangBase).
std::uint16_t MapImageId(unsigned nImageId) noexcept;

// A new stream over a copy of the PNG file of that image, positioned at its
// start, or null when the image is absent or cannot be copied.
std::unique_ptr<CPngStream> LoadPngStream(unsigned nImageId);

// The decoded image, or null when LoadPngStream gives null or the bitmap
// object cannot be made. A file that fails to decode still gives a bitmap,
// one whose IsEmpty() is true and that draws nothing.
std::unique_ptr<CBitmap> LoadPngBitmap(unsigned nImageId);
