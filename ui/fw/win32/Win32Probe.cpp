// The probe over the Win32 backend: input posted into the thread's queue
// (WM_KEYDOWN/WM_KEYUP, button messages), handled by the same message
// handling as the modal loop; pictures read back from the windows' own
// device contexts into an off-screen DIB (COffscreen, Win32Paint.h).

#include "ui/fw/FwProbe.h"

#include <objidl.h>
#include <oleacc.h>
#include <gdiplus.h>

#include <chrono>
#include <cwchar>
#include <map>
#include <memory>
#include <string>

#include "resources/win32/BitmapImpl.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwTemplate.h"
#include "ui/fw/win32/Win32Backend.h"
#include "ui/fw/win32/Win32Oleacc.h"
#include "ui/fw/win32/Win32Paint.h"

// The session object of the framework's interface, here wrapping the Win32 session, whose
// constructor starts GDI+ and installs the backend and whose destructor undoes both in reverse.
// The other functions of the probe need it alive.
struct CFwSession::Impl {
    CWin32Session m_session;
};

CFwSession::CFwSession() : m_pImpl(std::make_unique<Impl>()) {}
// The program arguments are ignored; both constructors give the same session.
CFwSession::CFwSession(int&, char**) : m_pImpl(std::make_unique<Impl>()) {}
CFwSession::~CFwSession() = default;

std::vector<FW_HWND> FwProbeTopLevels()
{
    CFwBackend* pBackend = FwGetBackend();
    return pBackend != nullptr ? pBackend->VisibleTopLevels() : std::vector<FW_HWND>{};
}

namespace {

// Turns a framework handle into an HWND that still names a window; null for a null or destroyed
// one, so callers need only one test.
HWND LiveWindow(FW_HWND hWnd)
{
    HWND h = Win32Hwnd(hWnd);
    return h != nullptr && IsWindow(h) ? h : nullptr;
}

// Builds the lParam that a real key message carries: repeat count 1 in the low word, the scan code
// from bit 16, the Alt state in bit 29, and for a release the previous state and transition bits
// 30 and 31. Enter, with scan code 0x1C, gives 0x001C0001 down and 0xC01C0001 up.
LPARAM KeyData(FW_WPARAM nVirtualKey, bool bAlt, bool bUp)
{
    const UINT nScan = MapVirtualKeyW(static_cast<UINT>(nVirtualKey), 0 /* MAPVK_VK_TO_VSC */);
    LPARAM lParam = 1 | static_cast<LPARAM>((nScan & 0xFFu) << 16);
    if (bAlt)
        lParam |= LPARAM{1} << 29;
    if (bUp)
        lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return lParam;
}

}  // namespace

// True means that both messages were queued, not that they were handled; the caller must pump
// before it looks at the effect. Both go to the window chosen here, even if handling the press
// moves the focus.
bool FwProbeKey(FW_HWND hWnd, FW_WPARAM nVirtualKey, bool bAlt)
{
    HWND hTarget = LiveWindow(hWnd);
    if (hTarget == nullptr)
        return false;
    // Keys go to the keyboard focus when it lies inside the window.
    if (HWND hFocus = GetFocus(); hFocus != nullptr && IsChild(hTarget, hFocus))
        hTarget = hFocus;
    const UINT nDown = bAlt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    const UINT nUp = bAlt ? WM_SYSKEYUP : WM_KEYUP;
    const auto wKey = static_cast<WPARAM>(nVirtualKey);
    return PostMessageW(hTarget, nDown, wKey, KeyData(nVirtualKey, bAlt, false)) &&
           PostMessageW(hTarget, nUp, wKey, KeyData(nVirtualKey, bAlt, true));
}

bool FwProbeClick(FW_HWND hWnd, EFwMouse eButton, bool bFrame, int x, int y)
{
    HWND h = LiveWindow(hWnd);
    if (h == nullptr)
        return false;
    RECT rc{};
    GetClientRect(h, &rc);
    // One negative coordinate is enough to choose the centre for both: x = -1, y = 7 in a 200 by
    // 100 client area gives (100, 50).
    POINT pt{x < 0 || y < 0 ? rc.right / 2 : x, x < 0 || y < 0 ? rc.bottom / 2 : y};
    UINT nDown = WM_LBUTTONDOWN;
    UINT nUp = WM_LBUTTONUP;
    WPARAM wKeys = MK_LBUTTON;
    switch (eButton) {
    case EFwMouse::Right:
        nDown = WM_RBUTTONDOWN;
        nUp = WM_RBUTTONUP;
        wKeys = MK_RBUTTON;
        break;
    case EFwMouse::Middle:
        nDown = WM_MBUTTONDOWN;
        nUp = WM_MBUTTONUP;
        wKeys = MK_MBUTTON;
        break;
    case EFwMouse::Left:
        break;
    }
    if (bFrame) {
        // On the border: no move or size loop starts if nothing takes it.
        ClientToScreen(h, &pt);
        // Non-client messages carry screen coordinates. The casts keep the low 16 bits, so a
        // negative position, as on a monitor left of the primary one, survives as a signed word:
        // -5 becomes 0xFFFB.
        const LPARAM lScreen = MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
        // The client and non-client button messages are numbered in the same order, so one offset
        // serves every button: WM_RBUTTONDOWN 0x204 - 0x201 + 0xA1 gives 0xA4, WM_NCRBUTTONDOWN.
        const UINT nNcDown = nDown - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
        const UINT nNcUp = nUp - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
        return PostMessageW(h, nNcDown, HTBORDER, lScreen) && PostMessageW(h, nNcUp, HTBORDER, lScreen);
    }
    const LPARAM lClient = MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
    // The release carries no key flags, since the button is no longer held by then.
    return PostMessageW(h, nDown, wKeys, lClient) && PostMessageW(h, nUp, 0, lClient);
}

// Drains the queue, asks fnDone, then sleeps, until the condition holds or the time is up. The
// deadline is looked at only after a drain and a test, so a timeout of 0 still handles what is
// queued and asks once.
bool FwProbePumpUntil(const std::function<bool()>& fnDone, unsigned nTimeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PM_REMOVE has taken the quit message off the queue, so it must be posted again or
            // the outer loop would never end. Pumping stops here, because the next peek would only
            // fetch it again.
            if (msg.message == WM_QUIT) {
                // For the loop that owns the thread.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return fnDone();
            }
            Win32ProcessMessage(msg);
        }
        if (fnDone())
            return true;
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - Clock::now()).count();
        if (nLeft <= 0)
            return false;
        // Until something arrives (input, a posted message, a timer, a
        // paint) or a while, to ask again about conditions set elsewhere.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(nLeft < 10 ? nLeft : 10), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

// The condition never holds, so this runs for the full time unless WM_QUIT cuts it short.
void FwProbePump(unsigned nMilliseconds)
{
    FwProbePumpUntil([] { return false; }, nMilliseconds);
}

namespace {

// One-shot calls waiting for their timer, by timer id.
std::map<UINT_PTR, std::function<void()>>& Pending()
{
    static std::map<UINT_PTR, std::function<void()>> s_map;
    return s_map;
}

void CALLBACK AfterProc(HWND, UINT, UINT_PTR nId, DWORD)
{
    // A thread timer repeats until killed, so it is stopped first. The entry is then moved out and
    // erased before the call, because fn may pump messages or schedule another call, which changes
    // the map.
    KillTimer(nullptr, nId);
    auto it = Pending().find(nId);
    if (it == Pending().end())
        return;
    std::function<void()> fn = std::move(it->second);
    Pending().erase(it);
    fn();
}

}  // namespace

void FwProbeAfter(unsigned nMilliseconds, std::function<void()> fn)
{
    // With no window, SetTimer picks the id itself. The callback runs only when this thread
    // dispatches messages, so it cannot come before the entry is stored below.
    const UINT_PTR nId = SetTimer(nullptr, 0, nMilliseconds, AfterProc);
    if (nId != 0)
        Pending()[nId] = std::move(fn);
}

struct CFwTicker::Impl {
    UINT_PTR m_nId = 0;
    std::function<void()> m_fn;
    bool m_bRunning = false;
};

namespace {

// The live tickers by timer id. The pointers do not own: each CFwTicker enters its Impl on
// construction and takes it out on destruction.
std::map<UINT_PTR, CFwTicker::Impl*>& Tickers()
{
    static std::map<UINT_PTR, CFwTicker::Impl*> s_map;
    return s_map;
}

void CALLBACK TickProc(HWND, UINT, UINT_PTR nId, DWORD)
{
    auto it = Tickers().find(nId);
    // A tick is dropped when its ticker is gone, or when the previous call is still running and
    // pumps messages itself; calls of one ticker thus never nest.
    if (it == Tickers().end() || it->second->m_bRunning)
        return;
    CFwTicker::Impl* pImpl = it->second;
    pImpl->m_bRunning = true;
    pImpl->m_fn();
    // The ticker may have been destroyed by its own call.
    if (auto itAfter = Tickers().find(nId); itAfter != Tickers().end())
        itAfter->second->m_bRunning = false;
}

}  // namespace

CFwTicker::CFwTicker(unsigned nPeriodMs, std::function<void()> fn) : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->m_fn = std::move(fn);
    m_pImpl->m_nId = SetTimer(nullptr, 0, nPeriodMs, TickProc);
    if (m_pImpl->m_nId != 0)
        Tickers()[m_pImpl->m_nId] = m_pImpl.get();
}

CFwTicker::~CFwTicker()
{
    if (m_pImpl->m_nId != 0) {
        KillTimer(nullptr, m_pImpl->m_nId);
        // KillTimer leaves a WM_TIMER that is already queued in place; with the entry gone,
        // TickProc ignores it instead of following a dangling pointer.
        Tickers().erase(m_pImpl->m_nId);
    }
}

// Dialog units to pixels by the dialog's own font: with base units of 6 by 13, the rectangle 0, 0,
// 4, 8 becomes 0, 0, 6, 13. All zero when the window is gone or is no dialog.
FW_RECT FwProbeMapDialogRect(FW_HWND hDlg, const FW_RECT& rcUnits)
{
    HWND h = LiveWindow(hDlg);
    RECT rc{rcUnits.left, rcUnits.top, rcUnits.right, rcUnits.bottom};
    if (h == nullptr || !MapDialogRect(h, &rc))
        return {};
    return FW_RECT{rc.left, rc.top, rc.right, rc.bottom};
}

bool FwProbeHasDefaultLook(FW_HWND hButton)
{
    HWND h = LiveWindow(hButton);
    return h != nullptr && FwIsDefPushButton(static_cast<std::uint32_t>(GetWindowLongW(h, GWL_STYLE)));
}

bool FwProbeIsWaitCursor()
{
    // System cursors are shared, so loading one again yields the same handle and comparing handles
    // is enough.
    return GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
}

namespace {

// Copies what a window shows (its client area) into dst at x, y.
void BlitWindow(HWND hWnd, HDC hdcDst, int x, int y)
{
    RECT rc{};
    GetClientRect(hWnd, &rc);
    const CWindowDC dc(hWnd);
    if (dc.Get() != nullptr)
        BitBlt(hdcDst, x, y, rc.right, rc.bottom, dc.Get(), 0, 0, SRCCOPY);
}

}  // namespace

void FwProbePaintNow(FW_HWND hWnd)
{
    Win32PaintNow(hWnd);
}

// Null when the window is gone, the DIB cannot be made or the bitmap cannot be created or locked.
// Otherwise the client area with the windows it owns laid over it; the caller owns the picture.
std::unique_ptr<CBitmap> FwProbeGrab(FW_HWND hWnd)
{
    HWND h = LiveWindow(hWnd);
    if (h == nullptr)
        return nullptr;
    // What is pending is painted first, as the screen would show it.
    const std::vector<FW_HWND> arrTop = FwProbeTopLevels();
    for (FW_HWND hTop : arrTop)
        Win32PaintNow(hTop);
    // The window asked for may be a child, which the list of top-level windows does not hold.
    Win32PaintNow(hWnd);

    RECT rc{};
    GetClientRect(h, &rc);
    const int cx = rc.right;
    const int cy = rc.bottom;
    COffscreen buffer;
    {
        const CWindowDC dcScreen(nullptr);
        if (!buffer.Ensure(dcScreen.Get(), cx, cy))
            return nullptr;
    }
    BlitWindow(h, buffer.Dc(), 0, 0);
    // The shown windows it owns, each at its place over it.
    POINT ptBase{0, 0};
    // Both client origins are taken to screen coordinates and subtracted: a base at (100, 50) and
    // an owned window at (130, 90) put the copy at (30, 40). What reaches past the DIB is clipped.
    ClientToScreen(h, &ptBase);
    for (FW_HWND hTop : arrTop) {
        HWND hOwned = Win32Hwnd(hTop);
        if (hOwned == h || GetWindow(hOwned, GW_OWNER) != h)
            continue;
        POINT pt{0, 0};
        ClientToScreen(hOwned, &pt);
        BlitWindow(hOwned, buffer.Dc(), pt.x - ptBase.x, pt.y - ptBase.y);
    }
    // GDI may batch its calls; without the flush the pixels read below could lack the last copies.
    GdiFlush();

    auto pBitmap = CBitmap::CreateArgb(cx, cy);
    if (pBitmap) {
        Gdiplus::Bitmap& bitmap = *pBitmap->GetImpl().m_pBitmap;
        Gdiplus::Rect rcLock(0, 0, cx, cy);
        Gdiplus::BitmapData data{};
        if (bitmap.LockBits(&rcLock, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) == Gdiplus::Ok) {
            const std::uint32_t* pSrc = buffer.Pixels();
            for (int yRow = 0; yRow < cy; ++yRow) {
                // Rows are found through Stride, which GDI+ chooses, while the source rows lie
                // exactly cx pixels apart.
                auto* pDst = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(data.Scan0) + yRow * data.Stride);
                for (int xCol = 0; xCol < cx; ++xCol)
                    pDst[xCol] = pSrc[yRow * cx + xCol] | 0xFF000000u;  // the screen is opaque
            }
            bitmap.UnlockBits(&data);
        } else {
            pBitmap.reset();
        }
    }
    return pBitmap;
}

// The colour as 0xAARRGGBB, or 0 for an empty picture or a point outside it. In a grabbed picture
// 0 cannot be a real pixel, as black there is 0xFF000000.
std::uint32_t FwProbePixel(const CBitmap& bitmap, int x, int y)
{
    if (bitmap.IsEmpty() || x < 0 || y < 0 || x >= bitmap.GetWidth() || y >= bitmap.GetHeight())
        return 0;
    Gdiplus::Color col;
    if (bitmap.GetImpl().m_pBitmap->GetPixel(x, y, &col) != Gdiplus::Ok)
        return 0;
    return static_cast<std::uint32_t>(col.GetValue());
}

bool FwProbeSavePng(const CBitmap& bitmap, const std::filesystem::path& path)
{
    if (bitmap.IsEmpty())
        return false;
    UINT nEncoders = 0;
    UINT cbEncoders = 0;
    if (Gdiplus::GetImageEncodersSize(&nEncoders, &cbEncoders) != Gdiplus::Ok || cbEncoders == 0)
        return false;
    // Sized in bytes, not in entries, because the strings that the entries point to lie in the
    // same block. It must therefore outlive the loop.
    std::vector<BYTE> arrBuffer(cbEncoders);
    auto* pEncoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(arrBuffer.data());
    if (Gdiplus::GetImageEncoders(nEncoders, cbEncoders, pEncoders) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < nEncoders; ++i) {
        if (std::wstring_view(pEncoders[i].MimeType) == L"image/png")
            return bitmap.GetImpl().m_pBitmap->Save(path.c_str(), &pEncoders[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
}

namespace {

struct SComRelease {
    void operator()(IUnknown* p) const noexcept { p->Release(); }
};
struct SBstrFree {
    void operator()(OLECHAR* p) const noexcept { SysFreeString(p); }
};
using CBstr = std::unique_ptr<OLECHAR, SBstrFree>;

// Reads one text property of an accessible object or of its child nChild; the getter is passed in,
// so name, description and value share this code. Anything but S_OK, S_FALSE included, gives an
// empty text.
std::wstring AskText(HRESULT (STDMETHODCALLTYPE IAccessible::*pfnGet)(VARIANT, BSTR*), IAccessible& acc, LONG nChild)
{
    VARIANT var;
    VariantInit(&var);
    var.vt = VT_I4;
    var.lVal = nChild;
    BSTR bstr = nullptr;
    const HRESULT hr = (acc.*pfnGet)(var, &bstr);
    // Takes ownership before the result is looked at, so the string is freed on every path.
    const CBstr pText(bstr);
    return hr == S_OK && pText ? std::wstring(pText.get(), SysStringLen(pText.get())) : std::wstring();
}

}  // namespace

FW_PROBE_ACCESSIBLE FwProbeAccessible(FW_HWND hWnd)
{
    // mingw-w64's import library has no GUID for it: by value.
    static constexpr IID IID_ACCESSIBLE = {
        0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    FW_PROBE_ACCESSIBLE result;
    IAccessible* pRaw = nullptr;
    if (FAILED(Win32AccessibleObjectFromWindow(Win32Hwnd(hWnd), static_cast<DWORD>(OBJID_CLIENT), IID_ACCESSIBLE,
                                               reinterpret_cast<void**>(&pRaw))) ||
        pRaw == nullptr)
        return result;
    // The call handed over a reference; this releases it at every return below.
    const std::unique_ptr<IAccessible, SComRelease> pAcc(pRaw);
    result.strName = AskText(&IAccessible::get_accName, *pAcc, CHILDID_SELF);
    result.strDescription = AskText(&IAccessible::get_accDescription, *pAcc, CHILDID_SELF);
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT selfRole;
    VariantInit(&selfRole);
    // A role may also come as a string, which is why the type is checked before lVal is read and
    // the variant is cleared afterwards.
    if (pAcc->get_accRole(self, &selfRole) == S_OK && selfRole.vt == VT_I4) {
        result.bDialog = selfRole.lVal == ROLE_SYSTEM_DIALOG;
        result.bButton = selfRole.lVal == ROLE_SYSTEM_PUSHBUTTON;
    }
    VariantClear(&selfRole);
    LONG nChildren = 0;
    pAcc->get_accChildCount(&nChildren);
    // Child ids start at 1, since 0 is CHILDID_SELF. The children are asked through the parent;
    // with several progress bars the last one counts. wcstol stops at the first non-digit, so a
    // value of "45%" gives 45.
    for (LONG i = 1; i <= nChildren; ++i) {
        VARIANT var;
        VariantInit(&var);
        var.vt = VT_I4;
        var.lVal = i;
        VARIANT role;
        VariantInit(&role);
        if (pAcc->get_accRole(var, &role) == S_OK && role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_PROGRESSBAR)
            result.nProgress = std::wcstol(AskText(&IAccessible::get_accValue, *pAcc, i).c_str(), nullptr, 10);
        VariantClear(&role);
    }
    return result;
}
