/*
 * Gives the tests raw access to what the Windows backend holds: pixels through GDI+, PNG bytes
 * through the COM stream, and icon images through the resource functions. Pixels and bytes are
 * copied into vectors, so the results outlive the objects they came from.
 */
#include "tests/resources/PixelAccess.h"

#include "resources/ResourceIds.h"
#include "resources/win32/BitmapImpl.h"
#include "resources/win32/PngStreamImpl.h"

std::vector<std::uint32_t> ReadArgbPixels(const CBitmap& bitmap)
{
    Gdiplus::Bitmap& gdip = *bitmap.GetImpl().m_pBitmap;
    const int nWidth = bitmap.GetWidth();
    const int nHeight = bitmap.GetHeight();
    std::vector<std::uint32_t> arrPixels(static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight));
    Gdiplus::Rect rect(0, 0, nWidth, nHeight);
    Gdiplus::BitmapData data{};
    // Asking for 32-bit ARGB makes GDI+ convert, so callers see straight alpha whatever format the
    // bitmap has.
    if (gdip.LockBits(&rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) {
        return {};
    }
    for (int y = 0; y < nHeight; ++y) {
        // Rows lie Stride bytes apart, which may be more than four times the width, or negative
        // for a bottom-up image; hence the signed offset.
        const auto* pRow = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data.Scan0) +
                                                                  static_cast<std::ptrdiff_t>(y) * data.Stride);
        std::copy(pRow, pRow + nWidth, arrPixels.begin() + static_cast<std::ptrdiff_t>(y) * nWidth);
    }
    gdip.UnlockBits(&data);
    return arrPixels;
}

namespace {

#pragma pack(push, 2)
struct GroupIconDir {
    WORD idReserved;
    WORD idType;
    WORD idCount;
};
// Packed to 2 bytes the entry is 14 bytes long, as in the resource. Default alignment would pad it
// to 16 and shift each entry after the first.
struct GroupIconEntry {
    BYTE bWidth;
    BYTE bHeight;
    BYTE bColorCount;
    BYTE bReserved;
    WORD wPlanes;
    WORD wBitCount;
    DWORD dwBytesInRes;
    WORD nId;
};
#pragma pack(pop)

}  // namespace

std::vector<std::uint8_t> ReadStreamBytes(CPngStream& stream)
{
    std::vector<std::uint8_t> arrBytes;
    std::uint8_t buffer[4096];
    for (;;) {
        ULONG cbRead = 0;
        // Reading moves the stream's position, so a second call finds nothing left. A failure also
        // drops the bytes read so far.
        if (FAILED(stream.GetImpl().m_pStream->Read(buffer, sizeof buffer, &cbRead)))
            return {};
        if (cbRead == 0)
            return arrBytes;
        arrBytes.insert(arrBytes.end(), buffer, buffer + cbRead);
    }
}

std::vector<IconImageInfo> ReadAppIconImages()
{
    std::vector<IconImageInfo> arrImages;
    HRSRC hInfo = FindResourceW(nullptr, MAKEINTRESOURCEW(IDI_QUELT), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    if (hInfo == nullptr) {
        return arrImages;
    }
    const auto* pDir = static_cast<const GroupIconDir*>(LockResource(LoadResource(nullptr, hInfo)));
    if (pDir == nullptr || SizeofResource(nullptr, hInfo) < sizeof(GroupIconDir)) {
        return arrImages;
    }
    const auto* pEntries = reinterpret_cast<const GroupIconEntry*>(pDir + 1);
    for (WORD i = 0; i < pDir->idCount; ++i) {
        // The size is what the icon image itself holds: a real icon handle.
        const int nSize = pEntries[i].bWidth == 0 ? 256 : pEntries[i].bWidth;
        HICON hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_QUELT), IMAGE_ICON,
                                                    nSize, nSize, LR_DEFAULTCOLOR));
        int nLoaded = 0;
        if (hIcon != nullptr) {
            ICONINFO info{};
            if (GetIconInfo(hIcon, &info)) {
                BITMAP bm{};
                GetObjectW(info.hbmColor, sizeof bm, &bm);
                nLoaded = bm.bmWidth;
                DeleteObject(info.hbmColor);
                DeleteObject(info.hbmMask);
            }
            DestroyIcon(hIcon);
        }
        // An image that did not load at its size is listed negative, such as -48, so a list of
        // expected sizes cannot match it.
        arrImages.push_back({nLoaded == nSize ? nSize : -nSize, pEntries[i].wBitCount});
    }
    return arrImages;
}
