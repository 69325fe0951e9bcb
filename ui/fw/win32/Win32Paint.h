#pragma once
// Off-screen painting of the Win32 backend (Win32Paint.cpp): a 32-bit DIB
// with its memory DC, the CFwDC that draws into it with GDI+, and the
// painter that composes a dialog with its self-painting buttons off screen
// and puts the result on the screen in one BitBlt. The probe's grab
// (Win32Probe.cpp) reads windows back into the same kind of DIB.

#include "ui/fw/win32/Win32Backend.h"

#include <objidl.h>
#include <gdiplus.h>

#include <map>
#include <memory>

class CFwBackend;
class CFwWnd;

// An off-screen 32-bit top-down DIB selected into a memory DC; kept between
// paints, released with the object.
class COffscreen {
public:
    COffscreen() = default;
    ~COffscreen() { Release(); }
    COffscreen(const COffscreen&) = delete;
    COffscreen& operator=(const COffscreen&) = delete;

    // Makes it cx by cy, compatible with hdcRef (contents undefined when it
    // had to be made anew: all zero). False when it cannot be made.
    bool Ensure(HDC hdcRef, int cx, int cy);
    void Release() noexcept;
    HDC Dc() const noexcept { return m_hdc; }
    bool IsValid() const noexcept { return m_hdc != nullptr; }
    // The pixels, 0x00RRGGBB, cx per row, top row first. GDI must be
    // flushed before they are read.
    const std::uint32_t* Pixels() const noexcept { return static_cast<const std::uint32_t*>(m_pBits); }
    // A GDI+ bitmap over the same pixels: GDI+ draws into memory far
    // faster than through a device context. GDI must be flushed first.
    std::unique_ptr<Gdiplus::Bitmap> Surface() const;

private:
    HDC m_hdc = nullptr;
    HBITMAP m_hbm = nullptr;
    HGDIOBJ m_hbmOld = nullptr;
    void* m_pBits = nullptr;
    int m_cx = 0;
    int m_cy = 0;
};

// A window's device context (GetDC) for the life of the object; hWnd null:
// the screen's.
class CWindowDC {
public:
    explicit CWindowDC(HWND hWnd) noexcept : m_hWnd(hWnd), m_hdc(GetDC(hWnd)) {}
    ~CWindowDC()
    {
        if (m_hdc != nullptr)
            ReleaseDC(m_hWnd, m_hdc);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC Get() const noexcept { return m_hdc; }

private:
    HWND m_hWnd;
    HDC m_hdc;
};

// The application icon in one size: icon resource 128 of the program, or
// the system's default application icon when it has none. Shared: never
// destroyed.
HICON Win32AppIcon(int cx, int cy);

// Paints the framework's dialogs and their self-painting controls without
// flicker: a dialog into an off-screen DIB (its background colour first),
// its shown self-painting controls composed over it, the result on the
// screen in one BitBlt. A control paints on a copy of what its dialog
// painted beneath it. Which windows paint themselves, and into which
// object, the backend says (CFwBackend::FromHandle). UI thread.
class CWin32Painter {
public:
    explicit CWin32Painter(CFwBackend& backend) noexcept : m_backend(backend) {}

    // WM_PAINT and WM_PRINTCLIENT of a dialog.
    void PaintDialog(HWND hWnd);
    void PrintDialog(HWND hWnd, HDC hdc);
    // WM_PAINT and WM_PRINTCLIENT of a subclassed control; the control's
    // own painting when its object leaves it to the window system.
    LRESULT PaintControl(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
    // Whether the standard button draws itself at once on nMsg, outside any
    // paint request (pressed, focus, enabled state, default look).
    static bool IsButtonDrawTrigger(UINT nMsg) noexcept;
    // Lets a self-painting button's default handling change its state
    // unseen, then has its face painted; returns what that handling did.
    static LRESULT ChangeButtonUnseen(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
    // Lets go of what a dialog's paints kept.
    void Forget(HWND hWnd) { m_mapCaches.erase(hWnd); }
    void ForgetAll() { m_mapCaches.clear(); }

private:
    struct SCache {
        COffscreen bufDialog;  // the dialog alone: what its buttons lie on
        COffscreen bufFrame;   // the dialog with its buttons: what shows
    };

    // Paints a dialog (and its self-painting buttons) off screen; the
    // result is in the frame buffer. False when nothing could be made.
    bool ComposeDialog(HWND hWnd, HDC hdcRef);
    // Paints a self-painting control off screen into buffer; false when
    // its CFwWnd leaves the painting to the window system.
    bool ComposeControl(HWND hWnd, HDC hdcRef, COffscreen& buffer);
    CFwWnd* Bound(HWND hWnd) const;

    CFwBackend& m_backend;
    std::map<HWND, SCache> m_mapCaches;  // per dialog
    COffscreen m_bufControl;             // scratch for one control
};
