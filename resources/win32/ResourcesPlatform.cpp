// Pictures on Windows: PNG resources of the program, handed to GDI+ through
// a COM stream over a global memory block, decoded into Gdiplus::Bitmap.

#include "resources/ResourcesPlatform.h"

#include <shlwapi.h>

#include "resources/ImageStore.h"
#include "resources/win32/BitmapImpl.h"
#include "resources/win32/PngStreamImpl.h"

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

CPngStream::CPngStream(std::unique_ptr<Impl> pImpl) noexcept : m_pImpl(std::move(pImpl)) {}
CPngStream::~CPngStream() = default;

std::unique_ptr<CPngStream> LoadPngStream(unsigned nImageId)
{
    const std::uint16_t wId = MapImageId(nImageId);
    HRSRC hResInfo = FindResourceW(nullptr, MAKEINTRESOURCEW(wId), L"PNG");
    if (hResInfo == nullptr) {
        return nullptr;
    }
    const DWORD cbSize = SizeofResource(nullptr, hResInfo);
    if (cbSize == 0) {
        return nullptr;
    }
    // Resource memory belongs to the mapped program image: never freed here.
    HGLOBAL hRes = LoadResource(nullptr, hResInfo);
    if (hRes == nullptr) {
        return nullptr;
    }
    const void* pRes = LockResource(hRes);
    if (pRes == nullptr) {
        return nullptr;
    }
    // The stream keeps its own copy of the bytes.
    IStream* pStream = SHCreateMemStream(static_cast<const BYTE*>(pRes), cbSize);
    if (pStream == nullptr) {
        return nullptr;
    }
    return std::make_unique<CPngStream>(std::make_unique<CPngStream::Impl>(pStream));
}

std::unique_ptr<CBitmap> LoadPngBitmap(unsigned nImageId)
{
    std::unique_ptr<CPngStream> pStream = LoadPngStream(nImageId);
    if (!pStream) {
        return nullptr;
    }
    auto pImpl = std::make_unique<CBitmap::Impl>();
    pImpl->m_pBitmap.reset(new Gdiplus::Bitmap(pStream->GetImpl().m_pStream));
    if (!pImpl->m_pBitmap) {
        return nullptr;
    }
    pImpl->m_status = pImpl->m_pBitmap->GetLastStatus();
    // The bitmap holds its own reference to whatever it still needs of the
    // stream; ours goes when pStream leaves scope.
    return std::make_unique<CBitmap>(std::move(pImpl));
}

std::string LoadTextBlock(std::uint16_t wResourceId)
{
    HRSRC hResInfo = FindResourceW(nullptr, MAKEINTRESOURCEW(wResourceId), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (hResInfo == nullptr)
        return {};
    const DWORD cbSize = SizeofResource(nullptr, hResInfo);
    HGLOBAL hRes = LoadResource(nullptr, hResInfo);
    const void* pRes = hRes != nullptr ? LockResource(hRes) : nullptr;
    if (pRes == nullptr)
        return {};
    return std::string(static_cast<const char*>(pRes), cbSize);
}
