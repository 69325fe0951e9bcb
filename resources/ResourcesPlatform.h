#pragma once
// What each platform folder of the resources layer defines, in one file
// named after this header (resources/win32/ResourcesPlatform.cpp over the
// program's resources and GDI+; resources/qt/ResourcesPlatform.cpp over rcc
// and QImage on Linux). Platform headers of those folders (BitmapImpl.h,
// PngStreamImpl.h) are for window backends and tests of that platform only.
//
// The picture classes' platform members:
//
// struct CBitmap::Impl (resources/Bitmap.h)
//   The native picture: Gdiplus::Bitmap or QImage.
// CBitmap::CBitmap, ~CBitmap, CreateArgb, IsEmpty, GetWidth, GetHeight
//   As resources/Bitmap.h says.
// struct CPngStream::Impl (resources/PngStream.h)
//   The bytes of one PNG file: a COM IStream over a movable global memory
//   block on Windows; a copy of the embedded bytes on Linux.
// CPngStream::CPngStream, ~CPngStream, ReadToEnd
//   As resources/PngStream.h says.

#include <cstdint>
#include <memory>
#include <string>

#include "resources/Bitmap.h"
#include "resources/PngStream.h"

// A new stream over a copy of the PNG file of that image, positioned at its
// start, or null when the image is absent or cannot be copied.
std::unique_ptr<CPngStream> LoadPngStream(unsigned nImageId);

// The decoded image, or null when LoadPngStream gives null or the bitmap
// object cannot be made. A file that fails to decode still gives a bitmap,
// one whose IsEmpty() is true and that draws nothing.
std::unique_ptr<CBitmap> LoadPngBitmap(unsigned nImageId);

// The bytes of an embedded text block (resources/TextTable.h) under its
// resource id (Windows: RCDATA; Qt: :/texts/XXXX), empty when absent.
std::string LoadTextBlock(std::uint16_t wResourceId);
