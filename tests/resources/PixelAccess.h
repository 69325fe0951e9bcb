#pragma once
// Test access to a bitmap's pixels, as straight (not premultiplied) ARGB,
// row by row, to the bytes of a PNG stream and to the embedded application
// icon.

#include <cstdint>
#include <vector>

#include "resources/Bitmap.h"
#include "resources/PngStream.h"

std::vector<std::uint32_t> ReadArgbPixels(const CBitmap& bitmap);

// Everything from the stream's position to its end; empty on a read error.
std::vector<std::uint8_t> ReadStreamBytes(CPngStream& stream);

struct IconImageInfo {
    int nSize;  // pixels, square
    int nBitsPerPixel;
};

// The pictures of the application icon as embedded in the program.
std::vector<IconImageInfo> ReadAppIconImages();

inline unsigned AlphaOf(std::uint32_t argb)
{
    return argb >> 24;
}
