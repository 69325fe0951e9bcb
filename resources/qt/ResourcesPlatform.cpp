// Pictures on Linux: PNG files embedded with rcc, decoded into QImage.

#include "resources/ResourcesPlatform.h"

#include <QFile>
#include <QString>

#include <utility>

#include "resources/ImageStore.h"
#include "resources/qt/BitmapImpl.h"
#include "resources/qt/PngStreamImpl.h"
#include "resources/qt/ResourcePath.h"

CBitmap::CBitmap(std::unique_ptr<Impl> pImpl) noexcept : m_pImpl(std::move(pImpl)) {}
CBitmap::~CBitmap() = default;

std::unique_ptr<CBitmap> CBitmap::CreateArgb(int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0) {
        return nullptr;
    }
    auto pImpl = std::make_unique<Impl>();
    pImpl->m_image = QImage(nWidth, nHeight, QImage::Format_ARGB32_Premultiplied);
    // An allocation failure shows up here as a null image, so a bitmap returned by this function
    // has pixels.
    if (pImpl->m_image.isNull()) {
        return nullptr;
    }
    // A new QImage has uninitialised pixels; without the fill, leftover memory would show wherever
    // nothing is painted.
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

CPngStream::CPngStream(std::unique_ptr<Impl> pImpl) noexcept : m_pImpl(std::move(pImpl)) {}
CPngStream::~CPngStream() = default;

// Reads the whole file without decoding it. A missing resource and an empty one both give nullptr,
// so a returned stream holds at least one byte.
std::unique_ptr<CPngStream> LoadPngStream(unsigned nImageId)
{
    QFile file(ImageResourcePath(MapImageId(nImageId)));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    auto pImpl = std::make_unique<CPngStream::Impl>();
    pImpl->m_bytes = file.readAll();
    if (pImpl->m_bytes.isEmpty()) {
        return nullptr;
    }
    return std::make_unique<CPngStream>(std::move(pImpl));
}

// Failures come back in two ways: nullptr when there are no bytes to decode, and a non-null bitmap
// whose IsEmpty() is true when the bytes are not a readable PNG.
std::unique_ptr<CBitmap> LoadPngBitmap(unsigned nImageId)
{
    std::unique_ptr<CPngStream> pStream = LoadPngStream(nImageId);
    if (!pStream) {
        return nullptr;
    }
    auto pImpl = std::make_unique<CBitmap::Impl>();
    QImage image;
    // A failed decode leaves the image null: the bitmap then draws nothing.
    if (image.loadFromData(pStream->GetImpl().m_bytes, "PNG")) {
        // In place: a second full-size copy would double the peak memory of
        // every screen change.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        pImpl->m_image = std::move(image);
    }
    return std::make_unique<CBitmap>(std::move(pImpl));
}

// A missing block and an empty one both give an empty string, so the caller cannot tell them
// apart.
std::string LoadTextBlock(std::uint16_t wResourceId)
{
    // Id 0x0900, for example, is read from ":/texts/0900".
    QFile file(TextResourcePath(wResourceId));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The explicit length keeps zero bytes inside the block; building from the pointer alone would
    // stop at the first one.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
