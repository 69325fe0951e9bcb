// Off-screen painting of the Win32 backend; see Win32Paint.h.

#include "ui/fw/win32/Win32Paint.h"

#include <commctrl.h>

#include <algorithm>

#include "resources/win32/BitmapImpl.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwWnd.h"

namespace {

// Composes dialogs and controls in off-screen DIBs and copies only finished pixels to the window.
// A dialog is painted into one buffer, copied to a second, and its visible framework controls are
// laid over that copy. The first buffer stays free of controls, because a control that later
// repaints alone takes its background from there. GDI and GDI+ draw on the same memory in turn, so
// each must be flushed before the other goes on. One control buffer serves all controls, so its
// pixels must be copied out before the next control is composed.
constexpr WORD ICON_RESOURCE_ID = 128;

// A CFwDC over a GDI+ graphics object: a window's off-screen DIB or a
// CBitmap.
class CGdiplusDC final : public CFwDC {
public:
    // hdcGdi: the same pixels for GDI (the icon), or null.
    CGdiplusDC(Gdiplus::Graphics& graphics, bool bWindow, HDC hdcGdi = nullptr)
        : m_graphics(graphics), m_bWindow(bWindow), m_hdcGdi(hdcGdi)
    {
        // Scaled pictures keep their edge pixels instead of fading them
        // into the transparent outside.
        m_attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    }
    void DrawBitmap(const CBitmap& bitmap, const FW_RECT& rc) override
    {
        if (bitmap.IsEmpty() || rc.Width() <= 0 || rc.Height() <= 0)
            return;
        Gdiplus::Bitmap* pBitmap = bitmap.GetImpl().m_pBitmap.get();
        const auto cx = static_cast<INT>(pBitmap->GetWidth());
        const auto cy = static_cast<INT>(pBitmap->GetHeight());
        m_graphics.DrawImage(pBitmap, Gdiplus::Rect(rc.left, rc.top, rc.Width(), rc.Height()), 0, 0, cx, cy,
                             Gdiplus::UnitPixel, &m_attributes);
    }
    void DrawBitmapPart(const CBitmap& bitmap, const FW_RECT& rcSource, int x, int y) override
    {
        if (bitmap.IsEmpty())
            return;
        Gdiplus::Bitmap* pBitmap = bitmap.GetImpl().m_pBitmap.get();
        const int cx = static_cast<int>(pBitmap->GetWidth());
        const int cy = static_cast<int>(pBitmap->GetHeight());
        // Clips the wanted part to the bitmap. What lies outside is left undrawn, and a part
        // wholly outside ends with a width or height of zero or less.
        const FW_RECT rcPart{(std::max)(rcSource.left, 0), (std::max)(rcSource.top, 0), (std::min)(rcSource.right, cx),
                             (std::min)(rcSource.bottom, cy)};
        if (rcPart.Width() <= 0 || rcPart.Height() <= 0)
            return;
        // One source pixel on one target pixel: no filter, no half-pixel
        // offset, so the pixels arrive as they are.
        const Gdiplus::InterpolationMode interpolation = m_graphics.GetInterpolationMode();
        const Gdiplus::PixelOffsetMode offset = m_graphics.GetPixelOffsetMode();
        m_graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        m_graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        // The target moves by as much as clipping cut off at the left and top, so the remaining
        // pixels keep their place: with rcSource.left -3 and x 10, rcPart.left is 0 and drawing
        // starts at 13.
        m_graphics.DrawImage(pBitmap,
                             Gdiplus::Rect(x + rcPart.left - rcSource.left, y + rcPart.top - rcSource.top,
                                           rcPart.Width(), rcPart.Height()),
                             rcPart.left, rcPart.top, rcPart.Width(), rcPart.Height(), Gdiplus::UnitPixel);
        // The graphics object outlives this call and serves later drawing too, so both modes are
        // put back.
        m_graphics.SetPixelOffsetMode(offset);
        m_graphics.SetInterpolationMode(interpolation);
    }
    void EraseBackground(const FW_RECT& rc) override
    {
        const Gdiplus::Rect rect(rc.left, rc.top, rc.Width(), rc.Height());
        if (m_bWindow) {
            const COLORREF col = GetSysColor(COLOR_3DFACE);
            Gdiplus::SolidBrush brush(Gdiplus::Color(255, GetRValue(col), GetGValue(col), GetBValue(col)));
            m_graphics.FillRectangle(&brush, rect);
            return;
        }
        // An off-screen picture erases to transparent.
        const Gdiplus::CompositingMode mode = m_graphics.GetCompositingMode();
        // Blending a fully transparent colour would leave the old pixels as they are; source copy
        // overwrites them, alpha included.
        m_graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        Gdiplus::SolidBrush brush(Gdiplus::Color(0, 0, 0, 0));
        m_graphics.FillRectangle(&brush, rect);
        m_graphics.SetCompositingMode(mode);
    }
    void DrawAppIcon(int x, int y) override
    {
        const int cx = GetSystemMetrics(SM_CXICON);
        const int cy = GetSystemMetrics(SM_CYICON);
        HICON hIcon = Win32AppIcon(cx, cy);
        if (hIcon == nullptr)
            return;
        if (m_hdcGdi != nullptr) {
            // GDI+ may still hold drawing back. It must reach the pixels before GDI draws the icon
            // on them, or it could land on top of the icon.
            m_graphics.Flush(Gdiplus::FlushIntentionSync);
            DrawIconEx(m_hdcGdi, x, y, hIcon, cx, cy, 0, nullptr, DI_NORMAL);
            // GDI batches as well; the icon has to be in the DIB before GDI+ touches the memory
            // again.
            GdiFlush();
            return;
        }
        // While this DC is out, the graphics object can't be used for anything else, so it is
        // released right after the icon.
        HDC hdc = m_graphics.GetHDC();
        if (hdc != nullptr) {
            DrawIconEx(hdc, x, y, hIcon, cx, cy, 0, nullptr, DI_NORMAL);
            m_graphics.ReleaseHDC(hdc);
        }
    }

    void FillSolidRect(const FW_RECT& rc, std::uint32_t dwRgb) override
    {
        // No smoothing and whole pixels: exactly the pixels of rc.
        const Gdiplus::SmoothingMode smoothing = m_graphics.GetSmoothingMode();
        const Gdiplus::PixelOffsetMode offset = m_graphics.GetPixelOffsetMode();
        m_graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
        m_graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        // dwRgb has red in the high byte of the three, the reverse of a COLORREF: 0x336699 gives
        // red 0x33, green 0x66, blue 0x99. The top byte is ignored and the fill is opaque.
        Gdiplus::SolidBrush brush(Gdiplus::Color(255, static_cast<BYTE>((dwRgb >> 16) & 0xFF),
                                                 static_cast<BYTE>((dwRgb >> 8) & 0xFF),
                                                 static_cast<BYTE>(dwRgb & 0xFF)));
        m_graphics.FillRectangle(&brush, Gdiplus::Rect(rc.left, rc.top, rc.Width(), rc.Height()));
        m_graphics.SetPixelOffsetMode(offset);
        m_graphics.SetSmoothingMode(smoothing);
    }

private:
    // Not owned; the graphics object must outlive this one.
    Gdiplus::Graphics& m_graphics;
    Gdiplus::ImageAttributes m_attributes;
    bool m_bWindow;
    HDC m_hdcGdi;
};

}  // namespace

// Makes the buffer cx by cy pixels. One of the same size is kept with its old pixels, so callers
// paint over all of it. Any other size drops the old buffer first, and on an empty size or a
// failure the buffer is left released.
bool COffscreen::Ensure(HDC hdcRef, int cx, int cy)
{
    if (m_hdc != nullptr && m_cx == cx && m_cy == cy)
        return true;
    Release();
    if (cx <= 0 || cy <= 0)
        return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = cx;
    // The first row lies at the start of the memory, which lets Surface pass a positive stride.
    bmi.bmiHeader.biHeight = -cy;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    m_hdc = CreateCompatibleDC(hdcRef);
    if (m_hdc == nullptr)
        return false;
    m_hbm = CreateDIBSection(hdcRef, &bmi, DIB_RGB_COLORS, &m_pBits, nullptr, 0);
    if (m_hbm == nullptr) {
        Release();
        return false;
    }
    // The DC's original bitmap is kept because Release must select it back before the DIB can be
    // deleted.
    m_hbmOld = SelectObject(m_hdc, m_hbm);
    m_cx = cx;
    m_cy = cy;
    return true;
}

// Order matters: the DIB is deselected, then the DC goes, then the DIB, since GDI won't delete a
// bitmap still selected into a DC. Calling it on an empty or half-built buffer does nothing
// harmful, which Ensure relies on.
void COffscreen::Release() noexcept
{
    if (m_hdc != nullptr) {
        if (m_hbmOld != nullptr)
            SelectObject(m_hdc, m_hbmOld);
        DeleteDC(m_hdc);
    }
    if (m_hbm != nullptr)
        DeleteObject(m_hbm);
    m_hdc = nullptr;
    m_hbm = nullptr;
    m_hbmOld = nullptr;
    m_pBits = nullptr;
    m_cx = m_cy = 0;
}

// The bitmap wraps the DIB's memory without copying, so it must be gone before the buffer is
// released or resized. Rows of 32-bit pixels need no padding: 101 pixels are 404 bytes. The format
// ignores the fourth byte, which GDI doesn't keep as alpha.
std::unique_ptr<Gdiplus::Bitmap> COffscreen::Surface() const
{
    return std::make_unique<Gdiplus::Bitmap>(m_cx, m_cy, m_cx * 4, PixelFormat32bppRGB, static_cast<BYTE*>(m_pBits));
}

HICON Win32AppIcon(int cx, int cy)
{
    // Shared icons belong to the system: never destroyed here.
    if (auto hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ICON_RESOURCE_ID),
                                                   IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR | LR_SHARED)))
        return hIcon;
    // Without an icon of its own the program shows the system's; this too can yield null, which
    // DrawAppIcon checks for.
    return static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */, IMAGE_ICON, cx, cy,
                                         LR_DEFAULTCOLOR | LR_SHARED));
}

CFwWnd* CWin32Painter::Bound(HWND hWnd) const
{
    return m_backend.FromHandle(Win32Handle(hWnd));
}

// Fills the buffer with the background, then lets the control paint over it. False means there is
// nothing to show: no framework object, no buffer, or FwPaint declined.
bool CWin32Painter::ComposeControl(HWND hWnd, HDC hdcRef, COffscreen& buffer)
{
    CFwWnd* pWnd = Bound(hWnd);
    if (pWnd == nullptr)
        return false;
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    if (!buffer.Ensure(hdcRef, rc.right, rc.bottom))
        return false;
    // What the dialog painted beneath the control, else its colour.
    HWND hDlg = GetAncestor(hWnd, GA_PARENT);
    // Looked up with find, so that a control painted before its dialog doesn't create an empty
    // cache entry for it.
    auto itCache = m_mapCaches.find(hDlg);
    POINT pt{0, 0};
    // Turns the control's client origin into the dialog's coordinates: for a control at (20, 30)
    // the copy starts at (20, 30) in the dialog's buffer.
    MapWindowPoints(hWnd, hDlg, &pt, 1);
    if (itCache != m_mapCaches.end() && itCache->second.bufDialog.IsValid())
        BitBlt(buffer.Dc(), 0, 0, rc.right, rc.bottom, itCache->second.bufDialog.Dc(), pt.x, pt.y, SRCCOPY);
    else
        FillRect(buffer.Dc(), &rc, GetSysColorBrush(COLOR_3DFACE));
    GdiFlush();
    std::unique_ptr<Gdiplus::Bitmap> pSurface = buffer.Surface();
    Gdiplus::Graphics graphics(pSurface.get());
    CGdiplusDC dc(graphics, true, buffer.Dc());
    return pWnd->FwPaint(dc);
}

bool CWin32Painter::ComposeDialog(HWND hWnd, HDC hdcRef)
{
    CFwWnd* pWnd = Bound(hWnd);
    if (pWnd == nullptr)
        return false;
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    SCache& cache = m_mapCaches[hWnd];
    // Both buffers have the size of the client area: bufDialog for the dialog's own painting,
    // bufFrame for that plus the controls.
    if (!cache.bufDialog.Ensure(hdcRef, rc.right, rc.bottom) || !cache.bufFrame.Ensure(hdcRef, rc.right, rc.bottom))
        return false;
    FillRect(cache.bufDialog.Dc(), &rc, GetSysColorBrush(COLOR_3DFACE));
    GdiFlush();
    {
        // The block ends the GDI+ objects, and with them any drawing held back, before GDI reads
        // the buffer below.
        std::unique_ptr<Gdiplus::Bitmap> pSurface = cache.bufDialog.Surface();
        Gdiplus::Graphics graphics(pSurface.get());
        CGdiplusDC dc(graphics, true, cache.bufDialog.Dc());
        pWnd->FwPaint(dc);
    }
    // The dialog may have gone in its own paint.
    if (Bound(hWnd) == nullptr)
        return false;
    BitBlt(cache.bufFrame.Dc(), 0, 0, rc.right, rc.bottom, cache.bufDialog.Dc(), 0, 0, SRCCOPY);
    // Self-painting controls go over it, so the screen gets them with it.
    for (HWND hChild = GetWindow(hWnd, GW_CHILD); hChild != nullptr; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(hChild) || Bound(hChild) == nullptr)
            continue;
        RECT rcChild{};
        ::GetWindowRect(hChild, &rcChild);
        // Takes the rectangle as two points from screen to client coordinates: a left top of (120,
        // 230) becomes (20, 30) when the client area starts at (100, 200).
        MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT*>(&rcChild), 2);
        if (ComposeControl(hChild, hdcRef, m_bufControl))
            BitBlt(cache.bufFrame.Dc(), rcChild.left, rcChild.top, rcChild.right - rcChild.left,
                   rcChild.bottom - rcChild.top, m_bufControl.Dc(), 0, 0, SRCCOPY);
    }
    return true;
}

void CWin32Painter::PaintDialog(HWND hWnd)
{
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hWnd, &ps);
    if (hdc == nullptr)
        return;
    if (ComposeDialog(hWnd, hdc)) {
        // The whole frame is composed, but only the part that needs painting is copied.
        const RECT& rc = ps.rcPaint;
        BitBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_mapCaches[hWnd].bufFrame.Dc(), rc.left,
               rc.top, SRCCOPY);
    }
    // Reached even when composing failed, since every successful BeginPaint needs its EndPaint.
    EndPaint(hWnd, &ps);
}

// Draws the whole client area into the caller's DC, with no BeginPaint, so the window's update
// region is untouched.
void CWin32Painter::PrintDialog(HWND hWnd, HDC hdc)
{
    if (!ComposeDialog(hWnd, hdc))
        return;
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    BitBlt(hdc, 0, 0, rc.right, rc.bottom, m_mapCaches[hWnd].bufFrame.Dc(), 0, 0, SRCCOPY);
}

LRESULT CWin32Painter::PaintControl(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    bool bPainted = false;
    {
        // Composing comes before BeginPaint, which would clear the update region: if the control
        // declines, the default procedure must still find it whole. This DC is only a reference
        // for the buffer and is given back before that procedure runs.
        const CWindowDC dcScreen(hWnd);
        bPainted = ComposeControl(hWnd, dcScreen.Get(), m_bufControl);
    }
    if (!bPainted)
        return DefSubclassProc(hWnd, nMsg, wParam, lParam);
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    // Here wParam carries the DC to draw into; any other message is handled as a paint.
    if (nMsg == WM_PRINTCLIENT) {
        BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, rc.right, rc.bottom, m_bufControl.Dc(), 0, 0, SRCCOPY);
        return 0;
    }
    PAINTSTRUCT ps{};
    if (HDC hdc = BeginPaint(hWnd, &ps)) {
        BitBlt(hdc, 0, 0, rc.right, rc.bottom, m_bufControl.Dc(), 0, 0, SRCCOPY);
        EndPaint(hWnd, &ps);
    }
    return 0;
}

// Messages on which a standard button may draw itself at once, outside WM_PAINT, and so put its
// own look on the screen.
bool CWin32Painter::IsButtonDrawTrigger(UINT nMsg) noexcept
{
    switch (nMsg) {
    case BM_SETSTATE:
    case BM_SETSTYLE:
    case BM_SETCHECK:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_UPDATEUISTATE:
    case WM_SETTEXT:
    case WM_MOUSELEAVE:
        return true;
    default:
        return false;
    }
}

// Lets the button handle the message with its drawing switched off, then asks for a normal paint.
// The calls go straight to the next procedure in the subclass chain.
LRESULT CWin32Painter::ChangeButtonUnseen(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    DefSubclassProc(hWnd, WM_SETREDRAW, FALSE, 0);
    const LRESULT lResult = DefSubclassProc(hWnd, nMsg, wParam, lParam);
    // Handling the message can notify other code, which may destroy the window.
    if (IsWindow(hWnd)) {
        // Switching drawing back on repaints nothing by itself, hence the invalidation; it skips
        // the erase, as the composed picture covers the background.
        DefSubclassProc(hWnd, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(hWnd, nullptr, FALSE);
    }
    return lResult;
}

// Invalidates nothing itself: a window with no pending update region gets no WM_PAINT. Null and
// dead handles are ignored.
void Win32PaintNow(FW_HWND hWnd)
{
    HWND h = Win32Hwnd(hWnd);
    if (h != nullptr && IsWindow(h))
        RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}
