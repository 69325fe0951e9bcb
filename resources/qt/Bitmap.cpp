/*
 * Creates blank transparent bitmaps over a QImage and answers the size queries from that same
 * image, so a null image counts as empty and measures 0 by 0.
 */
#include "resources/qt/BitmapImpl.h"

CBitmap::CBitmap(std::unique_ptr<Impl> pImpl) noexcept : m_pImpl(std::move(pImpl)) {}
CBitmap::~CBitmap() = default;

std::unique_ptr<CBitmap> CBitmap::CreateArgb(int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0) {
        return nullptr;
    }
    auto pImpl = std::make_unique<Impl>();
    pImpl->m_image = QImage(nWidth, nHeight, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a size it cannot allocate as a null image instead of throwing.
    if (pImpl->m_image.isNull()) {
        return nullptr;
    }
    pImpl->m_image.fill(Qt::transparent);
    return std::make_unique<CBitmap>(std::move(pImpl));
}

bool CBitmap::IsEmpty() const noexcept
{
    return m_pImpl->m_image.isNull();
}

int CBitmap::GetWidth() const noexcept
{
    return m_pImpl->m_image.width();
}

int CBitmap::GetHeight() const noexcept
{
    return m_pImpl->m_image.height();
}
