#pragma once
// CBitmap over a GDI+ bitmap. Window backends draw GetImpl().m_pBitmap with
// Gdiplus::Graphics::DrawImage when IsEmpty() is false.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>

#include "resources/Bitmap.h"

struct CBitmap::Impl {
    // Deleted through GDI+'s own allocator (GdiplusBase::operator delete).
    std::unique_ptr<Gdiplus::Bitmap> m_pBitmap;
    // Decoding or creation status; anything but Ok means an empty image.
    Gdiplus::Status m_status = Gdiplus::GenericError;
};
