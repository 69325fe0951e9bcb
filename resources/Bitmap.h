#pragma once
// A decoded picture, or an off-screen 32-bit ARGB drawing surface.
//
// The portable code sees only this class; each platform defines
// CBitmap::Impl in its own folder (resources/win32/BitmapImpl.h over
// Gdiplus::Bitmap, resources/qt/BitmapImpl.h over QImage), and the window
// backends reach the native object through GetImpl().

#include <memory>

class CBitmap {
public:
    struct Impl;

    explicit CBitmap(std::unique_ptr<Impl> pImpl) noexcept;
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // A fully transparent ARGB bitmap of the given size, or null when it
    // cannot be allocated.
    static std::unique_ptr<CBitmap> CreateArgb(int nWidth, int nHeight);

    // True when the picture failed to decode: it then draws nothing and has
    // no size.
    bool IsEmpty() const noexcept;
    int GetWidth() const noexcept;
    int GetHeight() const noexcept;

    Impl& GetImpl() noexcept { return *m_pImpl; }
    const Impl& GetImpl() const noexcept { return *m_pImpl; }

private:
    std::unique_ptr<Impl> m_pImpl;
};
