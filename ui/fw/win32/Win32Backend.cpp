// The Win32 backend of the framework layer: real dialogs, the dialog
// manager, GDI+ drawing. Windows are plain Win32 windows; a framework
// handle is the HWND.
//
// Implemented
//  - Dialogs from the program's DIALOGEX resource of the template's id when
//    the program holds one, otherwise from an in-memory DLGTEMPLATEEX built
//    from the portable FW_DIALOG_TEMPLATE (test programs without the
//    resources). Either way created with CreateDialogIndirectParamW, with
//    WS_VISIBLE taken out of the copy: windows are created hidden.
//  - Our own modal loop (RunModalLoop): every key and mouse message for a
//    framework window goes first to FwPreTranslate (the addressed window,
//    then its parents and owners), then to IsDialogMessage of its dialog,
//    then to TranslateMessage and DispatchMessage. The portable dialog disables the
//    owner around it. The same handling serves modeless dialogs, the loop
//    of FwRunApp and the probe's pumps (Win32ProcessMessage).
//  - Push buttons bound to a CFwWnd are subclassed (SetWindowSubclass) and
//    painted by CFwWnd::FwPaint through a CFwDC that draws with GDI+.
//  - Flicker-free painting: erasing is suppressed; a dialog is painted into
//    an off-screen DIB (its background colour first), its self-painting
//    buttons are composed over it, and the result goes to the screen in
//    one BitBlt. A button paints on a copy of what its dialog painted
//    beneath it, so the transparent corners of its face show the picture.
//    The standard button's own drawing outside WM_PAINT (pressed, focus,
//    enabled state, default look) is suppressed for self-painting buttons.
//  - SetTimer/KillTimer on the window; PostMessageW from any thread.
//  - WM_SETICON with icon resource 128 (big and small sizes), or the
//    system's default application icon when the program has none.
//  - The default look through DM_SETDEFID; a close request to a disabled
//    window is dropped.
//  - The queries and moves the portable placement and activation policy
//    (ui/fw/FwPlacement.cpp) needs: the monitor's work area, SetWindowPos,
//    the foreground and active window.
//  - The session (CWin32Session): InitCommonControlsEx (size 8,
//    ICC_WIN95_CLASSES), GDI+ started with its background thread
//    suppressed and the notification hook called after start-up, unhooked
//    before GdiplusShutdown (resources/win32/GdiplusSession).
//
// Emulated
//  - RaiseWindow does nothing: activation brings a window to the top with
//    its owner and the windows it owns, which Win32 keeps above it.
//  - DM_SETDEFID is sent to the dialog manager for the look, but Enter never
//    reaches it: the portable dialog presses the default button itself.
//  - Windows owned by a window that is destroyed go with it (Win32's rule):
//    on their WM_NCDESTROY their objects' end runs (OnDestroy,
//    PostNcDestroy) as it would through DestroyWindow. No object keeps the
//    handle of a window that is gone: the system hands the value out again.
//
// Missing
//  - Control kinds other than push buttons; menus; captions (the wizard's
//    templates have none).
//  - Per-monitor DPI changes while running: sizes come from the dialog
//    manager once, at creation.

#include "ui/fw/win32/Win32Backend.h"

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <map>
#include <string_view>

#include "base/BasePlatform.h"
#include "resources/win32/BitmapImpl.h"
#include "resources/win32/GdiplusSession.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwWnd.h"

namespace {

constexpr WORD ICON_RESOURCE_ID = 128;
constexpr UINT_PTR SUBCLASS_ID = 0x51;  // ours among a control's subclasses

// What the backend knows of one framework window.
struct SWindow {
    CFwWnd* pWnd = nullptr;  // receives the messages; null when none
    bool bTopLevel = false;
    unsigned long long nSeq = 0;  // creation order
    bool bEndModal = false;
};

// An off-screen 32-bit DIB with a memory DC; kept between paints.
class COffscreen {
public:
    COffscreen() = default;
    ~COffscreen() { Release(); }
    COffscreen(const COffscreen&) = delete;
    COffscreen& operator=(const COffscreen&) = delete;

    // Makes it cx by cy (contents undefined when it had to grow).
    bool Ensure(HDC hdcRef, int cx, int cy)
    {
        if (m_hdc != nullptr && m_cx == cx && m_cy == cy)
            return true;
        Release();
        if (cx <= 0 || cy <= 0)
            return false;
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
        bmi.bmiHeader.biWidth = cx;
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
        m_hbmOld = SelectObject(m_hdc, m_hbm);
        m_cx = cx;
        m_cy = cy;
        return true;
    }
    void Release()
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
    HDC Dc() const noexcept { return m_hdc; }
    bool IsValid() const noexcept { return m_hdc != nullptr; }
    // A GDI+ bitmap over the same pixels: GDI+ draws into memory far
    // faster than through a device context. GDI must be flushed first.
    std::unique_ptr<Gdiplus::Bitmap> Surface() const
    {
        return std::make_unique<Gdiplus::Bitmap>(m_cx, m_cy, m_cx * 4, PixelFormat32bppRGB,
                                                 static_cast<BYTE*>(m_pBits));
    }

private:
    HDC m_hdc = nullptr;
    HBITMAP m_hbm = nullptr;
    HGDIOBJ m_hbmOld = nullptr;
    void* m_pBits = nullptr;
    int m_cx = 0;
    int m_cy = 0;
};

HICON AppIcon(int cx, int cy)
{
    // Shared icons belong to the system: never destroyed here.
    if (auto hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ICON_RESOURCE_ID),
                                                   IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR | LR_SHARED)))
        return hIcon;
    return static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */, IMAGE_ICON, cx, cy,
                                         LR_DEFAULTCOLOR | LR_SHARED));
}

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
        m_graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        Gdiplus::SolidBrush brush(Gdiplus::Color(0, 0, 0, 0));
        m_graphics.FillRectangle(&brush, rect);
        m_graphics.SetCompositingMode(mode);
    }
    void DrawAppIcon(int x, int y) override
    {
        const int cx = GetSystemMetrics(SM_CXICON);
        const int cy = GetSystemMetrics(SM_CYICON);
        HICON hIcon = AppIcon(cx, cy);
        if (hIcon == nullptr)
            return;
        if (m_hdcGdi != nullptr) {
            m_graphics.Flush(Gdiplus::FlushIntentionSync);
            DrawIconEx(m_hdcGdi, x, y, hIcon, cx, cy, 0, nullptr, DI_NORMAL);
            GdiFlush();
            return;
        }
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
        Gdiplus::SolidBrush brush(Gdiplus::Color(255, static_cast<BYTE>((dwRgb >> 16) & 0xFF),
                                                 static_cast<BYTE>((dwRgb >> 8) & 0xFF), static_cast<BYTE>(dwRgb & 0xFF)));
        m_graphics.FillRectangle(&brush, Gdiplus::Rect(rc.left, rc.top, rc.Width(), rc.Height()));
        m_graphics.SetPixelOffsetMode(offset);
        m_graphics.SetSmoothingMode(smoothing);
    }

private:
    Gdiplus::Graphics& m_graphics;
    Gdiplus::ImageAttributes m_attributes;
    bool m_bWindow;
    HDC m_hdcGdi;
};


// Dialog templates -----------------------------------------------------------

// Appends to a template under construction, in WORDs.
class CTemplateWriter {
public:
    void Word(WORD w) { m_arr.push_back(w); }
    void Dword(DWORD dw)
    {
        Word(LOWORD(dw));
        Word(HIWORD(dw));
    }
    void Short(int n) { Word(static_cast<WORD>(static_cast<short>(n))); }
    void Text(const wchar_t* psz)
    {
        for (; psz != nullptr && *psz != L'\0'; ++psz)
            Word(static_cast<WORD>(*psz));
        Word(0);
    }
    void AlignDword()
    {
        if (m_arr.size() % 2 != 0)
            Word(0);
    }
    std::vector<WORD>& Words() noexcept { return m_arr; }

private:
    std::vector<WORD> m_arr;
};

// A DLGTEMPLATEEX of the portable template.
std::vector<WORD> BuildTemplate(const FW_DIALOG_TEMPLATE& tpl)
{
    CTemplateWriter w;
    w.Word(1);       // dlgVer
    w.Word(0xFFFF);  // signature: extended
    w.Dword(0);      // helpID
    w.Dword(tpl.dwExStyle);
    w.Dword(tpl.dwStyle);
    w.Word(static_cast<WORD>(tpl.controls.size()));
    w.Short(tpl.x);
    w.Short(tpl.y);
    w.Short(tpl.cx);
    w.Short(tpl.cy);
    w.Word(0);  // no menu
    w.Word(0);  // the dialog class
    w.Word(0);  // no caption
    if ((tpl.dwStyle & DS_SETFONT) != 0) {
        w.Word(static_cast<WORD>(tpl.nPointSize));
        w.Word(static_cast<WORD>(tpl.nWeight));
        w.Word(static_cast<WORD>(tpl.bItalic ? 1 : 0));  // italic, then charset 0
        w.Text(tpl.pszFaceName != nullptr ? tpl.pszFaceName : L"");
    }
    for (const FW_CONTROL_TEMPLATE& ctl : tpl.controls) {
        w.AlignDword();
        w.Dword(0);  // helpID
        w.Dword(0);  // exStyle
        w.Dword(ctl.dwStyle);
        w.Short(ctl.x);
        w.Short(ctl.y);
        w.Short(ctl.cx);
        w.Short(ctl.cy);
        w.Dword(ctl.nId);
        w.Word(0xFFFF);
        w.Word(0x0080);  // the button class
        w.Text(ctl.pszText);
        w.Word(0);  // no creation data
    }
    return std::move(w.Words());
}

// The program's own DIALOG resource of that id, copied; empty when none.
std::vector<WORD> LoadTemplate(unsigned nId)
{
    HRSRC hInfo = FindResourceW(nullptr, MAKEINTRESOURCEW(nId), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    if (hInfo == nullptr)
        return {};
    const DWORD cb = SizeofResource(nullptr, hInfo);
    HGLOBAL hRes = LoadResource(nullptr, hInfo);
    const void* p = hRes != nullptr ? LockResource(hRes) : nullptr;
    // A dialog template is small; anything else is not one of ours.
    if (p == nullptr || cb < 18 || cb > 0x10000)
        return {};
    const std::size_t cbCopy = cb;
    std::vector<WORD> arr((cbCopy + 1) / 2);
    std::memcpy(arr.data(), p, cbCopy);
    return arr;
}

// The window style of a template held as WORDs (either form).
DWORD* TemplateStyle(std::vector<WORD>& arr)
{
    auto* pBytes = reinterpret_cast<BYTE*>(arr.data());
    const bool bExtended = arr.size() > 1 && arr[0] == 1 && arr[1] == 0xFFFF;
    return reinterpret_cast<DWORD*>(pBytes + (bExtended ? 12 : 0));
}

bool IsInputMessage(UINT nMsg)
{
    return (nMsg >= WM_KEYFIRST && nMsg <= WM_KEYLAST) || (nMsg >= WM_MOUSEFIRST && nMsg <= WM_MOUSELAST) ||
           (nMsg >= WM_NCMOUSEMOVE && nMsg <= WM_NCXBUTTONDBLCLK);
}

// Messages on which the standard button draws itself at once, outside any
// paint request.
bool IsButtonDrawTrigger(UINT nMsg)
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

INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ButtonSubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, UINT_PTR nId, DWORD_PTR);

struct SCreateContext {
    CFwWnd* pWnd;
};

}  // namespace

class CWin32Backend final : public CFwBackend {
public:
    CWin32Backend() = default;
    ~CWin32Backend() override
    {
        // Windows still left: destroyed without calling back.
        std::vector<HWND> arrTop;
        for (const auto& [hWnd, window] : m_mapWindows) {
            if (window.bTopLevel)
                arrTop.push_back(hWnd);
            if (window.pWnd != nullptr)
                window.pWnd->FwDetach();
        }
        m_mapWindows.clear();
        for (HWND hWnd : arrTop)
            if (IsWindow(hWnd))
                ::DestroyWindow(hWnd);
        m_mapCaches.clear();
    }
    CWin32Backend(const CWin32Backend&) = delete;
    CWin32Backend& operator=(const CWin32Backend&) = delete;

    SWindow* Find(HWND hWnd)
    {
        auto it = m_mapWindows.find(hWnd);
        return it == m_mapWindows.end() ? nullptr : &it->second;
    }
    void Bind(HWND hWnd, CFwWnd* pWnd)
    {
        SWindow window;
        window.pWnd = pWnd;
        window.bTopLevel = true;
        window.nSeq = ++m_nSeq;
        m_mapWindows[hWnd] = window;
    }
    void Forget(HWND hWnd)
    {
        m_mapWindows.erase(hWnd);
        m_mapCaches.erase(hWnd);
    }
    // WM_NCDESTROY: a window the backend still knows was destroyed by the
    // system, not through DestroyWindow (which forgets first).
    void Destroyed(HWND hWnd)
    {
        SWindow* p = Find(hWnd);
        CFwWnd* pWnd = p != nullptr ? p->pWnd : nullptr;
        Forget(hWnd);
        if (pWnd != nullptr)
            pWnd->FwDestroyed();  // may delete it
    }
    FW_LPARAM Dispatch(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        SWindow* p = Find(hWnd);
        if (p == nullptr || p->pWnd == nullptr)
            return 0;
        return p->pWnd->FwDispatch(FW_MSG{Win32Handle(hWnd), nMsg, static_cast<FW_WPARAM>(wParam),
                                          static_cast<FW_LPARAM>(lParam)});
    }

    // Paints a dialog (and its self-painting buttons) off screen; the
    // result is in the frame buffer. False when nothing could be made.
    bool ComposeDialog(HWND hWnd, HDC hdcRef);
    // Paints a self-painting control off screen into buffer; false when
    // its CFwWnd leaves the painting to the window system.
    bool ComposeControl(HWND hWnd, HDC hdcRef, COffscreen& buffer);
    void PaintDialog(HWND hWnd);
    LRESULT PaintControl(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
    void PrintDialog(HWND hWnd, HDC hdc);
    void ProcessMessage(MSG& msg);

    FW_HWND CreateDialogWindow(CFwWnd& wnd, const FW_DIALOG_TEMPLATE& tpl, FW_HWND hOwner) override;
    void DestroyWindow(FW_HWND hWnd) override;
    FW_HWND GetDlgItem(FW_HWND hDlg, unsigned nId) override
    {
        HWND h = Hwnd(hDlg);
        return h != nullptr ? Win32Handle(::GetDlgItem(h, static_cast<int>(nId))) : 0;
    }
    unsigned GetDlgCtrlID(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr || (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) == 0)
            return 0;
        return static_cast<unsigned>(::GetDlgCtrlID(h));
    }
    FW_HWND GetParent(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr)
            return 0;
        if ((GetWindowLongW(h, GWL_STYLE) & WS_CHILD) != 0)
            return Win32Handle(GetAncestor(h, GA_PARENT));
        return Win32Handle(GetWindow(h, GW_OWNER));
    }
    CFwWnd* FromHandle(FW_HWND hWnd) override
    {
        SWindow* p = Find(Win32Hwnd(hWnd));
        return p ? p->pWnd : nullptr;
    }
    bool Subclass(FW_HWND hWnd, CFwWnd& wnd) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr || Find(h) != nullptr)
            return false;
        if (!SetWindowSubclass(h, ButtonSubclassProc, SUBCLASS_ID, 0))
            return false;
        SWindow window;
        window.pWnd = &wnd;
        window.nSeq = ++m_nSeq;
        m_mapWindows[h] = window;
        InvalidateRect(hWnd, false);
        return true;
    }
    void Unsubclass(FW_HWND hWnd) override
    {
        HWND h = Win32Hwnd(hWnd);
        SWindow* p = Find(h);
        if (p == nullptr || p->bTopLevel)
            return;
        Forget(h);
        if (IsWindow(h)) {
            RemoveWindowSubclass(h, ButtonSubclassProc, SUBCLASS_ID);
            ::InvalidateRect(h, nullptr, TRUE);
        }
    }
    void ShowWindow(FW_HWND hWnd, bool bShow) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr)
            return;
        // Top-level windows are activated by Activate only.
        const bool bChild = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) != 0;
        ::ShowWindow(h, !bShow ? SW_HIDE : bChild ? SW_SHOW : SW_SHOWNA);
    }
    bool IsWindowVisible(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        return h != nullptr && ::IsWindowVisible(h);
    }
    void EnableWindow(FW_HWND hWnd, bool bEnable) override
    {
        if (HWND h = Hwnd(hWnd))
            ::EnableWindow(h, bEnable ? TRUE : FALSE);
    }
    bool IsWindowEnabled(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        return h != nullptr && ::IsWindowEnabled(h);
    }
    bool IsIconic(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        return h != nullptr && ::IsIconic(h);
    }
    FW_RECT GetClientRect(FW_HWND hWnd) override
    {
        RECT rc{};
        HWND h = Hwnd(hWnd);
        if (h == nullptr || !::GetClientRect(h, &rc))
            return {};
        return FW_RECT{rc.left, rc.top, rc.right, rc.bottom};
    }
    FW_RECT GetWindowRect(FW_HWND hWnd) override
    {
        RECT rc{};
        HWND h = Hwnd(hWnd);
        if (h == nullptr || !::GetWindowRect(h, &rc))
            return {};
        return FW_RECT{rc.left, rc.top, rc.right, rc.bottom};
    }
    FW_RECT GetWorkArea(FW_HWND hWnd) override
    {
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (!GetMonitorInfoW(MonitorFromWindow(Hwnd(hWnd), MONITOR_DEFAULTTOPRIMARY), &mi))
            return {};
        return FW_RECT{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
    }
    void MoveWindow(FW_HWND hWnd, int x, int y) override
    {
        HWND h = Hwnd(hWnd);
        if (h != nullptr && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) == 0)
            SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::vector<FW_HWND> GetTopLevels() override
    {
        std::vector<std::pair<unsigned long long, HWND>> arr;
        for (const auto& [hWnd, window] : m_mapWindows)
            if (window.bTopLevel)
                arr.emplace_back(window.nSeq, hWnd);
        std::sort(arr.begin(), arr.end());
        std::vector<FW_HWND> list;
        for (const auto& entry : arr)
            list.push_back(Win32Handle(entry.second));
        return list;
    }
    // Activation raises: the system keeps owned windows above their owner.
    void RaiseWindow(FW_HWND) override {}
    void SetActiveWindow(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr || !::IsWindowVisible(h) || (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) != 0)
            return;
        SetForegroundWindow(h);
        ::SetActiveWindow(h);
    }
    void InvalidateRect(FW_HWND hWnd, bool bErase) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr)
            return;
        // A control is painted with its dialog: a request from the dialog's
        // own paint would only start the cycle again.
        if (m_hPainting != nullptr && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) != 0 &&
            GetAncestor(h, GA_PARENT) == m_hPainting)
            return;
        ::InvalidateRect(h, nullptr, bErase ? TRUE : FALSE);
    }
    void InvalidatePart(FW_HWND hWnd, const FW_RECT& rc) override
    {
        if (HWND h = Hwnd(hWnd)) {
            const RECT rcPart{rc.left, rc.top, rc.right, rc.bottom};
            ::InvalidateRect(h, &rcPart, FALSE);
        }
    }
    void UpdateWindow(FW_HWND hWnd) override
    {
        if (HWND h = Hwnd(hWnd))
            ::UpdateWindow(h);
    }
    void SetDefaultLook(FW_HWND hButton, bool bDefault) override
    {
        HWND h = Hwnd(hButton);
        if (h == nullptr)
            return;
        HWND hDlg = GetAncestor(h, GA_PARENT);
        if (bDefault && hDlg != nullptr) {
            // The dialog manager moves the look from the old default.
            SendMessageW(hDlg, DM_SETDEFID, static_cast<WPARAM>(::GetDlgCtrlID(h)), 0);
            return;
        }
        if (!bDefault && FwIsDefPushButton(static_cast<std::uint32_t>(GetWindowLongW(h, GWL_STYLE))))
            SendMessageW(h, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    void SetFocus(FW_HWND hCtrl) override
    {
        HWND h = Hwnd(hCtrl);
        if (h == nullptr || (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) == 0)
            return;
        // Through the dialog manager, which remembers it for the next
        // activation and moves the default look with it.
        if (HWND hDlg = GetAncestor(h, GA_PARENT))
            SendMessageW(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(h), TRUE);
    }
    FW_HWND GetFocus() override
    {
        // No focused control: keys go to the active window.
        HWND h = ::GetFocus();
        if (h == nullptr)
            h = GetActiveWindow();
        return h != nullptr && Find(GetAncestor(h, GA_ROOT)) != nullptr ? Win32Handle(h) : 0;
    }
    bool IsShiftDown() override { return GetKeyState(VK_SHIFT) < 0; }
    // Input messages carry GetMessageTime's clock.
    std::uint32_t GetInputTime() override { return static_cast<std::uint32_t>(GetTickCount()); }
    void SetAppIcon(FW_HWND hWnd) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr)
            return;
        SendMessageW(h, WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(AppIcon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON))));
        SendMessageW(h, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(AppIcon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON))));
    }
    int GetIconSize() override { return GetSystemMetrics(SM_CXICON); }
    void SetWaitCursor(bool bWait) override
    {
        // The UI thread handles no WM_SETCURSOR while it works, so the
        // cursor stays until it is given back.
        if (bWait) {
            if (m_nWaitCursor++ == 0)
                m_hCursorBeforeWait = ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        } else if (m_nWaitCursor > 0 && --m_nWaitCursor == 0) {
            ::SetCursor(m_hCursorBeforeWait);
        }
    }
    unsigned SetTimer(FW_HWND hWnd, unsigned nId, unsigned nElapse) override
    {
        HWND h = Hwnd(hWnd);
        if (h == nullptr || nId == 0)
            return 0;
        return ::SetTimer(h, nId, nElapse, nullptr) != 0 ? nId : 0;
    }
    bool KillTimer(FW_HWND hWnd, unsigned nId) override
    {
        HWND h = Hwnd(hWnd);
        return h != nullptr && ::KillTimer(h, nId);
    }
    bool PostMessage(FW_HWND hWnd, unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) override
    {
        // Any thread: the system's queue is thread-safe, and a message for
        // a window that is gone is refused or dropped with it.
        return hWnd != 0 && ::PostMessageW(Win32Hwnd(hWnd), nMsg, static_cast<WPARAM>(wParam),
                                         static_cast<LPARAM>(lParam)) != 0;
    }
    void RunModalLoop(FW_HWND hWnd) override;
    void EndModalLoop(FW_HWND hWnd) override
    {
        HWND h = Win32Hwnd(hWnd);
        if (SWindow* p = Find(h)) {
            p->bEndModal = true;
            ::PostMessageW(h, WM_NULL, 0, 0);  // wakes the loop
        }
    }

private:
    // The live window of a handle, or null.
    static HWND Hwnd(FW_HWND hWnd)
    {
        HWND h = Win32Hwnd(hWnd);
        return h != nullptr && IsWindow(h) ? h : nullptr;
    }

    struct SCache {
        COffscreen bufDialog;  // the dialog alone: what its buttons lie on
        COffscreen bufFrame;   // the dialog with its buttons: what shows
    };

    std::map<HWND, SWindow> m_mapWindows;
    std::map<HWND, SCache> m_mapCaches;  // per dialog
    COffscreen m_bufControl;             // scratch for one control
    unsigned long long m_nSeq = 0;
    HWND m_hPainting = nullptr;  // the dialog whose paint runs
    int m_nWaitCursor = 0;                 // SetWaitCursor(true) calls not given back
    HCURSOR m_hCursorBeforeWait = nullptr;  // shown before the first of them
};

namespace {

CWin32Backend* Backend() { return static_cast<CWin32Backend*>(FwGetBackend()); }

INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWin32Backend* pBackend = Backend();
    if (pBackend == nullptr)
        return FALSE;
    if (nMsg == WM_INITDIALOG) {
        const auto* pContext = reinterpret_cast<const SCreateContext*>(lParam);
        if (pContext != nullptr) {
            pBackend->Bind(hWnd, pContext->pWnd);
            pContext->pWnd->FwAttach(Win32Handle(hWnd));
        }
        return TRUE;  // the dialog manager focuses the first control
    }
    SWindow* p = pBackend->Find(hWnd);
    if (p == nullptr)
        return FALSE;
    switch (nMsg) {
    case WM_ERASEBKGND:
        // The paint fills the background off screen.
        SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, 1);
        return TRUE;
    case WM_PAINT:
        pBackend->PaintDialog(hWnd);
        return TRUE;
    case WM_PRINTCLIENT:
        pBackend->PrintDialog(hWnd, reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_TIMER:
    case WM_COMMAND:
        pBackend->Dispatch(hWnd, nMsg, wParam, lParam);
        return TRUE;
    case WM_CLOSE:
        // A disabled window takes no close request, as it takes no input.
        if (IsWindowEnabled(hWnd))
            pBackend->Dispatch(hWnd, FW_WM_CLOSE, 0, 0);
        return TRUE;
    case WM_NCDESTROY:
        // Destroyed by Win32 itself (with its owner).
        pBackend->Destroyed(hWnd);
        return FALSE;
    default:
        break;
    }
    if (nMsg >= WM_APP && nMsg <= 0xBFFF) {
        SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, static_cast<LONG_PTR>(pBackend->Dispatch(hWnd, nMsg, wParam, lParam)));
        return TRUE;
    }
    return FALSE;
}

LRESULT CALLBACK ButtonSubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    CWin32Backend* pBackend = Backend();
    SWindow* p = pBackend != nullptr ? pBackend->Find(hWnd) : nullptr;
    if (p == nullptr || nMsg == WM_NCDESTROY) {
        RemoveWindowSubclass(hWnd, ButtonSubclassProc, SUBCLASS_ID);
        if (pBackend != nullptr && nMsg == WM_NCDESTROY)
            pBackend->Destroyed(hWnd);
        return DefSubclassProc(hWnd, nMsg, wParam, lParam);
    }
    switch (nMsg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        return pBackend->PaintControl(hWnd, nMsg, wParam, lParam);
    case WM_TIMER:
        pBackend->Dispatch(hWnd, nMsg, wParam, lParam);
        return 0;
    default:
        break;
    }
    if (nMsg >= WM_APP && nMsg <= 0xBFFF)
        return static_cast<LRESULT>(pBackend->Dispatch(hWnd, nMsg, wParam, lParam));
    if (IsButtonDrawTrigger(nMsg) && ::IsWindowVisible(hWnd)) {
        // The standard button would draw its own look at once: let it
        // change its state unseen, then paint the face.
        DefSubclassProc(hWnd, WM_SETREDRAW, FALSE, 0);
        const LRESULT lResult = DefSubclassProc(hWnd, nMsg, wParam, lParam);
        if (IsWindow(hWnd)) {
            DefSubclassProc(hWnd, WM_SETREDRAW, TRUE, 0);
            ::InvalidateRect(hWnd, nullptr, FALSE);
        }
        return lResult;
    }
    return DefSubclassProc(hWnd, nMsg, wParam, lParam);
}

}  // namespace

bool CWin32Backend::ComposeControl(HWND hWnd, HDC hdcRef, COffscreen& buffer)
{
    SWindow* p = Find(hWnd);
    if (p == nullptr || p->pWnd == nullptr)
        return false;
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    if (!buffer.Ensure(hdcRef, rc.right, rc.bottom))
        return false;
    // What the dialog painted beneath the control, else its colour.
    HWND hDlg = GetAncestor(hWnd, GA_PARENT);
    auto itCache = m_mapCaches.find(hDlg);
    POINT pt{0, 0};
    MapWindowPoints(hWnd, hDlg, &pt, 1);
    if (itCache != m_mapCaches.end() && itCache->second.bufDialog.IsValid())
        BitBlt(buffer.Dc(), 0, 0, rc.right, rc.bottom, itCache->second.bufDialog.Dc(), pt.x, pt.y, SRCCOPY);
    else
        FillRect(buffer.Dc(), &rc, GetSysColorBrush(COLOR_3DFACE));
    GdiFlush();
    std::unique_ptr<Gdiplus::Bitmap> pSurface = buffer.Surface();
    Gdiplus::Graphics graphics(pSurface.get());
    CGdiplusDC dc(graphics, true, buffer.Dc());
    return p->pWnd->FwPaint(dc);
}

bool CWin32Backend::ComposeDialog(HWND hWnd, HDC hdcRef)
{
    SWindow* p = Find(hWnd);
    if (p == nullptr)
        return false;
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    SCache& cache = m_mapCaches[hWnd];
    if (!cache.bufDialog.Ensure(hdcRef, rc.right, rc.bottom) || !cache.bufFrame.Ensure(hdcRef, rc.right, rc.bottom))
        return false;
    FillRect(cache.bufDialog.Dc(), &rc, GetSysColorBrush(COLOR_3DFACE));
    GdiFlush();
    const HWND hOuter = m_hPainting;
    m_hPainting = hWnd;
    if (p->pWnd != nullptr) {
        std::unique_ptr<Gdiplus::Bitmap> pSurface = cache.bufDialog.Surface();
        Gdiplus::Graphics graphics(pSurface.get());
        CGdiplusDC dc(graphics, true, cache.bufDialog.Dc());
        p->pWnd->FwPaint(dc);
    }
    m_hPainting = hOuter;
    // The dialog may have gone in its own paint.
    if (Find(hWnd) == nullptr)
        return false;
    BitBlt(cache.bufFrame.Dc(), 0, 0, rc.right, rc.bottom, cache.bufDialog.Dc(), 0, 0, SRCCOPY);
    // Self-painting controls go over it, so the screen gets them with it.
    for (HWND hChild = GetWindow(hWnd, GW_CHILD); hChild != nullptr; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(hChild) || Find(hChild) == nullptr)
            continue;
        RECT rcChild{};
        ::GetWindowRect(hChild, &rcChild);
        MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT*>(&rcChild), 2);
        if (ComposeControl(hChild, hdcRef, m_bufControl))
            BitBlt(cache.bufFrame.Dc(), rcChild.left, rcChild.top, rcChild.right - rcChild.left,
                   rcChild.bottom - rcChild.top, m_bufControl.Dc(), 0, 0, SRCCOPY);
    }
    return true;
}

void CWin32Backend::PaintDialog(HWND hWnd)
{
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hWnd, &ps);
    if (hdc == nullptr)
        return;
    if (ComposeDialog(hWnd, hdc)) {
        const RECT& rc = ps.rcPaint;
        BitBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_mapCaches[hWnd].bufFrame.Dc(), rc.left,
               rc.top, SRCCOPY);
    }
    EndPaint(hWnd, &ps);
}

void CWin32Backend::PrintDialog(HWND hWnd, HDC hdc)
{
    if (!ComposeDialog(hWnd, hdc))
        return;
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    BitBlt(hdc, 0, 0, rc.right, rc.bottom, m_mapCaches[hWnd].bufFrame.Dc(), 0, 0, SRCCOPY);
}

LRESULT CWin32Backend::PaintControl(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    HDC hdcScreen = GetDC(hWnd);
    const bool bPainted = ComposeControl(hWnd, hdcScreen, m_bufControl);
    ReleaseDC(hWnd, hdcScreen);
    if (!bPainted)
        return DefSubclassProc(hWnd, nMsg, wParam, lParam);
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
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

FW_HWND CWin32Backend::CreateDialogWindow(CFwWnd& wnd, const FW_DIALOG_TEMPLATE& tpl, FW_HWND hOwner)
{
    // The program's resource when it has one, else the portable table.
    std::vector<WORD> arrTemplate = LoadTemplate(tpl.nId);
    if (arrTemplate.empty())
        arrTemplate = BuildTemplate(tpl);
    // Created hidden: the portable dialog shows it after OnInitDialog.
    DWORD* pdwStyle = TemplateStyle(arrTemplate);
    *pdwStyle &= ~static_cast<DWORD>(WS_VISIBLE);

    SCreateContext context{&wnd};
    HWND hWnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                           reinterpret_cast<LPCDLGTEMPLATEW>(arrTemplate.data()), Win32Hwnd(hOwner),
                                           DialogProc, reinterpret_cast<LPARAM>(&context));
    if (hWnd == nullptr) {
        const DWORD dwError = GetLastError();
        wchar_t szLine[96];
        swprintf(szLine, std::size(szLine), L"Win32 backend: dialog %u could not be created (error %lu).\n", tpl.nId,
                 static_cast<unsigned long>(dwError));
        DebugOutput(szLine);
        return 0;
    }
    return Win32Handle(hWnd);
}

void CWin32Backend::DestroyWindow(FW_HWND hWnd)
{
    HWND h = Win32Hwnd(hWnd);
    // No call back into the objects: the dialog and its controls are
    // forgotten before the window goes, and the controls' objects let go of
    // their handles. Windows it owns go with it and reach their objects'
    // end (Destroyed).
    for (auto it = m_mapWindows.begin(); it != m_mapWindows.end();) {
        if (it->first == h || (IsWindow(it->first) && IsChild(h, it->first))) {
            if (it->second.pWnd != nullptr)
                it->second.pWnd->FwDetach();
            it = m_mapWindows.erase(it);
        } else {
            ++it;
        }
    }
    m_mapCaches.erase(h);
    if (IsWindow(h))
        ::DestroyWindow(h);
}

void CWin32Backend::ProcessMessage(MSG& msg)
{
    HWND hRoot = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (hRoot != nullptr && Find(hRoot) != nullptr) {
        // Input meets the framework's filters first (which also keep it
        // from disabled windows, even when it was queued by hand), then the
        // dialog manager.
        if (IsInputMessage(msg.message)) {
            // With no focused control Windows delivers every key to the
            // active window as a system key; without Alt it is a plain one.
            const bool bPlainKey = msg.message == WM_SYSKEYDOWN && (msg.lParam & (LPARAM{1} << 29)) == 0;
            FW_MSG fwMsg{Win32Handle(msg.hwnd), bPlainKey ? FW_WM_KEYDOWN : msg.message,
                         static_cast<FW_WPARAM>(msg.wParam), static_cast<FW_LPARAM>(msg.lParam)};
            fwMsg.time = static_cast<std::uint32_t>(msg.time);
            if (CFwWnd::FwPreTranslate(fwMsg))
                return;
            // A filter may have destroyed the window.
            if (!IsWindow(hRoot))
                return;
        }
        if (IsDialogMessageW(hRoot, &msg))
            return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void CWin32Backend::RunModalLoop(FW_HWND hWnd)
{
    HWND h = Win32Hwnd(hWnd);
    SWindow* p = Find(h);
    if (p == nullptr)
        return;
    p->bEndModal = false;
    for (;;) {
        p = Find(h);
        if (p == nullptr || p->bEndModal)
            break;
        MSG msg{};
        const BOOL bGot = GetMessageW(&msg, nullptr, 0, 0);
        if (bGot == -1)
            break;
        if (bGot == 0) {
            // Leave the quit request for the loop outside.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        ProcessMessage(msg);
    }
    if (SWindow* pAfter = Find(h))
        pAfter->bEndModal = false;
}

// The session and the program entry -------------------------------------------

CWin32Session::CWin32Session()
{
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;  // 8
    icc.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&icc);
    m_pGdiplus = std::make_unique<CGdiplusSession>();
    m_pBackend = std::make_unique<CWin32Backend>();
    FwSetBackend(m_pBackend.get());
}

CWin32Session::~CWin32Session()
{
    FwSetBackend(nullptr);
    m_pBackend.reset();
    m_pGdiplus.reset();  // unhook, then GdiplusShutdown
}

bool CWin32Session::IsGraphicsStarted() const noexcept { return m_pGdiplus && m_pGdiplus->IsStarted(); }

void Win32ProcessMessage(MSG& msg)
{
    if (CWin32Backend* pBackend = Backend()) {
        pBackend->ProcessMessage(msg);
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void Win32PaintNow(FW_HWND hWnd)
{
    HWND h = Win32Hwnd(hWnd);
    if (h != nullptr && IsWindow(h))
        RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

SIZE Win32DialogBaseUnits(FW_HWND hDlg)
{
    RECT rc{0, 0, 4, 8};
    HWND h = Win32Hwnd(hDlg);
    if (h == nullptr || !IsWindow(h) || !MapDialogRect(h, &rc))
        return SIZE{0, 0};
    return SIZE{rc.right, rc.bottom};
}

int FwRunApp(int, char**)
{
    int nStatus = 0;
    {
        CWin32Session session;
        CFwApp* pApp = CFwApp::Get();
        if (pApp == nullptr)
            return 1;
        if (pApp->InitInstance()) {
            // The main window's end posts the quit request (PostNcDestroy of
            // the application's window or WM_QUIT from anywhere).
            MSG msg{};
            BOOL bGot;
            while ((bGot = GetMessageW(&msg, nullptr, 0, 0)) != 0 && bGot != -1) {
                Win32ProcessMessage(msg);
                CFwWnd* pMain = FwGetMainWnd();
                if (pMain == nullptr || pMain->GetSafeHwnd() == 0 || !IsWindow(Win32Hwnd(pMain->GetSafeHwnd())))
                    break;
            }
            if (bGot == 0)
                nStatus = static_cast<int>(msg.wParam);
        }
        if (nStatus == 0)
            nStatus = pApp->ExitInstance();
        // Every window and picture of the application is gone by now; the
        // session ends GDI+ last.
    }
    return nStatus;
}
