/*
 * Creates transparent 32-bit ARGB bitmaps through GDI+ and reports their size. The Impl pairs the
 * GDI+ bitmap with the status of making it, and both size getters ask IsEmpty() first, so an
 * absent or failed bitmap measures 0 by 0.
 */
#include "resources/win32/BitmapImpl.h"

CBitmap::CBitmap(std::unique_ptr<Impl> pImpl) noexcept : m_pImpl(std::move(pImpl)) {}
CBitmap::~CBitmap() = default;

std::unique_ptr<CBitmap> CBitmap::CreateArgb(int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0) {
        return nullptr;
    }
    auto pImpl = std::make_unique<Impl>();
    pImpl->m_pBitmap.reset(new Gdiplus::Bitmap(nWidth, nHeight, PixelFormat32bppARGB));
    if (!pImpl->m_pBitmap) {
        return nullptr;
    }
    // GetLastStatus() resets the status it returns, so it is read once and kept in m_status for
    // IsEmpty().
    pImpl->m_status = pImpl->m_pBitmap->GetLastStatus();
    if (pImpl->m_status != Gdiplus::Ok) {
        return nullptr;
    }
    // GDI+ leaves new pixels undefined on some versions: start transparent.
    Gdiplus::Graphics graphics(pImpl->m_pBitmap.get());
    graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
    return std::make_unique<CBitmap>(std::move(pImpl));
}

bool CBitmap::IsEmpty() const noexcept
{
    return !m_pImpl->m_pBitmap || m_pImpl->m_status != Gdiplus::Ok;
}

int CBitmap::GetWidth() const noexcept
{
    return IsEmpty() ? 0 : static_cast<int>(m_pImpl->m_pBitmap->GetWidth());
}

int CBitmap::GetHeight() const noexcept
{
    return IsEmpty() ? 0 : static_cast<int>(m_pImpl->m_pBitmap->GetHeight());
}
