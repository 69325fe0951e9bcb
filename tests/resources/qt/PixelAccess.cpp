/*
 * Reads pixels, stream bytes and icon images straight from the Qt objects behind the bitmap and
 * stream classes, so tests can compare them without going through the code under test.
 */
#include "tests/resources/PixelAccess.h"

#include <QImage>

#include "resources/qt/BitmapImpl.h"
#include "resources/qt/PngStreamImpl.h"
#include "resources/qt/ResourcePath.h"

std::vector<std::uint32_t> ReadArgbPixels(const CBitmap& bitmap)
{
    // Undoes premultiplied alpha: half-transparent white has to read 0x80FFFFFF, not 0x80808080.
    const QImage image = bitmap.GetImpl().m_image.convertToFormat(QImage::Format_ARGB32);
    std::vector<std::uint32_t> arrPixels;
    arrPixels.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* pRow = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        arrPixels.insert(arrPixels.end(), pRow, pRow + image.width());
    }
    return arrPixels;
}

std::vector<std::uint8_t> ReadStreamBytes(CPngStream& stream)
{
    const QByteArray& bytes = stream.GetImpl().m_bytes;
    const auto* pBegin = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return std::vector<std::uint8_t>(pBegin, pBegin + bytes.size());
}

std::vector<IconImageInfo> ReadAppIconImages()
{
    std::vector<IconImageInfo> arrImages;
    for (int nSize : ARR_APP_ICON_SIZES) {
        const QImage image(AppIconResourcePath(nSize));
        // A missing size is left out, which shortens the list.
        if (image.isNull()) {
            continue;
        }
        const int nSide = image.width() == image.height() ? image.width() : -1;
        // Without an alpha channel 24 is reported, even if the pixels are stored in 32 bits.
        arrImages.push_back({nSide, image.hasAlphaChannel() ? image.depth() : 24});
    }
    return arrImages;
}
