// The real Quelt.exe, copied into a fresh folder beside a package, with no
// machine attached: it shows the title, then the connect screen; OK (by
// Enter or by a click) shows the connection-error pop-up over the disabled
// main window and writes the error to the debugger output, once per press;
// dismissing the pop-up leaves the connect screen. The windows are found by
// their structure (owner, buttons) and their pictures are read from the
// screen and held against the program's own pictures, composed here.

#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Language.h"
#include "resources/ResourceIds.h"
#include "resources/win32/GdiplusSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/win32/ProcessWindows.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto WAIT_LIMIT = 60s;  // a loaded machine under Wine is slow
const std::wstring ERROR_NO_MACHINE = L"[ERROR] USB device can not be found, or, it was found more.\n";

// Relative picture ids.
constexpr unsigned IMG_TITLE = 1;
constexpr unsigned IMG_BACKGROUND = 2;
constexpr unsigned IMG_POPUP_BACKGROUND = 3;
constexpr unsigned IMG_CONNECT = 4;
constexpr unsigned IMG_POP_CONN_ERROR = 12;
constexpr unsigned IMG_BTN_OK = 17;

// A picture on screen matches the expected one when the mean per-channel
// distance stays below this; scaling by the same library gives 0 to 2,
// another screen or pop-up of the wizard 30 or more.
constexpr double MAX_MEAN_DISTANCE = 8.0;

// Polls a condition until it holds or the limit passes.
bool WaitFor(const std::function<bool()>& fnReady, std::chrono::milliseconds limit = WAIT_LIMIT)
{
    const auto tEnd = Clock::now() + limit;
    for (;;) {
        if (fnReady())
            return true;
        if (Clock::now() >= tEnd)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

// The debugger output of one process: OutputDebugString without a debugger
// hands its text over through the shared DBWIN block, which this reads.
// The same named mutex as the tests' own capture keeps listeners apart.
class CDebugListener {
public:
    CDebugListener()
    {
        m_hMutex = CreateMutexW(nullptr, FALSE, L"quelt-debug-capture");
        if (m_hMutex != nullptr)
            WaitForSingleObject(m_hMutex, INFINITE);
        m_hBufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
        m_hDataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
        m_hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
        m_pView = m_hMapping != nullptr ? static_cast<const char*>(MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, 0))
                                        : nullptr;
        if (m_pView != nullptr && m_hBufferReady != nullptr && m_hDataReady != nullptr)
            m_thread = std::thread([this] { Listen(); });
    }
    ~CDebugListener()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pView != nullptr)
            UnmapViewOfFile(m_pView);
        for (HANDLE h : {m_hMapping, m_hDataReady, m_hBufferReady})
            if (h != nullptr)
                CloseHandle(h);
        if (m_hMutex != nullptr) {
            ReleaseMutex(m_hMutex);
            CloseHandle(m_hMutex);
        }
    }
    CDebugListener(const CDebugListener&) = delete;
    CDebugListener& operator=(const CDebugListener&) = delete;

    bool IsListening() const noexcept { return m_thread.joinable(); }
    void Follow(DWORD dwProcess) { m_dwProcess = dwProcess; }

    std::wstring Text()
    {
        std::lock_guard lock(m_mutex);
        const int cch =
            MultiByteToWideChar(CP_ACP, 0, m_strBytes.data(), static_cast<int>(m_strBytes.size()), nullptr, 0);
        std::wstring str(static_cast<std::size_t>(cch > 0 ? cch : 0), L'\0');
        if (cch > 0)
            MultiByteToWideChar(CP_ACP, 0, m_strBytes.data(), static_cast<int>(m_strBytes.size()), str.data(), cch);
        return str;
    }
    std::size_t Count(const std::wstring& strLine)
    {
        const std::wstring str = Text();
        std::size_t n = 0;
        for (std::size_t nPos = str.find(strLine); nPos != std::wstring::npos; nPos = str.find(strLine, nPos + 1))
            ++n;
        return n;
    }

private:
    void Listen()
    {
        SetEvent(m_hBufferReady);
        while (!m_bStop) {
            if (WaitForSingleObject(m_hDataReady, 50) != WAIT_OBJECT_0)
                continue;
            DWORD dwProcess = 0;
            std::memcpy(&dwProcess, m_pView, sizeof dwProcess);
            if (dwProcess != 0 && dwProcess == m_dwProcess) {
                std::lock_guard lock(m_mutex);
                m_strBytes.append(m_pView + sizeof(DWORD), strnlen(m_pView + sizeof(DWORD), 4096 - sizeof(DWORD)));
            }
            SetEvent(m_hBufferReady);
        }
    }

    HANDLE m_hMutex = nullptr;
    HANDLE m_hBufferReady = nullptr;
    HANDLE m_hDataReady = nullptr;
    HANDLE m_hMapping = nullptr;
    const char* m_pView = nullptr;
    std::atomic<DWORD> m_dwProcess{0};
    std::atomic<bool> m_bStop{false};
    std::mutex m_mutex;
    std::string m_strBytes;
    std::thread m_thread;
};

// The program started in a folder; ended at the latest when this goes.
class CProgram {
public:
    explicit CProgram(const std::filesystem::path& exe)
    {
        std::wstring strCommand = L"\"" + exe.wstring() + L"\"";
        const std::wstring strFolder = exe.parent_path().wstring();
        STARTUPINFOW si{};
        si.cb = sizeof si;
        m_bStarted = CreateProcessW(exe.wstring().c_str(), strCommand.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    strFolder.c_str(), &si, &m_pi) != FALSE;
    }
    ~CProgram()
    {
        if (!m_bStarted)
            return;
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_pi.hProcess, 99);
            WaitForSingleObject(m_pi.hProcess, 10000);
        }
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    bool IsStarted() const noexcept { return m_bStarted; }
    DWORD Id() const noexcept { return m_pi.dwProcessId; }
    bool HasEnded() const { return WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0; }
    // The most memory the process has had in use (its peak working set).
    double PeakMiB() const
    {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        return GetProcessMemoryInfo(m_pi.hProcess, &counters, sizeof counters)
                   ? static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0)
                   : 0.0;
    }

private:
    PROCESS_INFORMATION m_pi{};
    bool m_bStarted = false;
};

// ---- Windows of the program, by structure --------------------------------

struct BUTTON_STATE {
    HWND hWnd = nullptr;
    bool bVisible = false;
    bool bEnabled = false;
};

std::map<int, BUTTON_STATE> Buttons(HWND hDlg)
{
    std::map<int, BUTTON_STATE> map;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        map[GetDlgCtrlID(h)] = {h, IsWindowVisible(h) != FALSE, IsWindowEnabled(h) != FALSE};
    return map;
}

// The program's top-level windows, hidden ones too.
std::vector<HWND> TopLevels(DWORD dwProcess)
{
    return quelt_test::ProcessTopLevels(dwProcess);
}

// The main window has buttons 1001 to 1003; the title window and the
// pop-ups are owned by it and visible, the title without a button, a
// message pop-up with 1001 alone.
struct WINDOWS {
    HWND hMain = nullptr;
    HWND hTitle = nullptr;
    HWND hPopup = nullptr;
};

WINDOWS FindWindows(DWORD dwProcess)
{
    WINDOWS w;
    const std::vector<HWND> arr = TopLevels(dwProcess);
    for (HWND h : arr)
        if (Buttons(h).size() == 3)
            w.hMain = h;
    for (HWND h : arr) {
        if (h == w.hMain || w.hMain == nullptr || GetWindow(h, GW_OWNER) != w.hMain || !IsWindowVisible(h))
            continue;
        const auto map = Buttons(h);
        if (map.empty())
            w.hTitle = h;
        else if (map.size() == 1 && map.count(1001) == 1)
            w.hPopup = h;
    }
    return w;
}

// The program's windows in words, for failure messages.
std::string Describe(DWORD dwProcess)
{
    std::string str;
    for (HWND h : TopLevels(dwProcess)) {
        RECT rc{};
        GetClientRect(h, &rc);
        char sz[160];
        std::snprintf(sz, sizeof sz, "\n  window %p owner %p %s%s client %ldx%ld buttons", static_cast<void*>(h),
                      static_cast<void*>(GetWindow(h, GW_OWNER)), IsWindowVisible(h) ? "visible" : "hidden",
                      IsWindowEnabled(h) ? "" : " disabled", rc.right, rc.bottom);
        str += sz;
        for (const auto& [nId, state] : Buttons(h)) {
            std::snprintf(sz, sizeof sz, " %d%c%c", nId, state.bVisible ? 'v' : 'h', state.bEnabled ? 'e' : 'd');
            str += sz;
        }
    }
    return str;
}

// ---- Pictures ------------------------------------------------------------

struct PICTURE {
    int cx = 0;
    int cy = 0;
    std::vector<std::uint32_t> arrPixels;  // 0xAARRGGBB, top-down
};

// What the screen shows in a window's client area.
PICTURE CaptureClient(HWND hWnd)
{
    PICTURE pic;
    RECT rc{};
    if (!GetClientRect(hWnd, &rc) || rc.right <= 0 || rc.bottom <= 0)
        return pic;
    POINT pt{0, 0};
    ClientToScreen(hWnd, &pt);
    pic.cx = rc.right;
    pic.cy = rc.bottom;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = pic.cx;
    bi.bmiHeader.biHeight = -pic.cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* pBits = nullptr;
    HDC hScreen = GetDC(nullptr);
    HDC hMem = CreateCompatibleDC(hScreen);
    HBITMAP hDib = CreateDIBSection(hScreen, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (hDib != nullptr) {
        HGDIOBJ hOld = SelectObject(hMem, hDib);
        BitBlt(hMem, 0, 0, pic.cx, pic.cy, hScreen, pt.x, pt.y, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const std::uint32_t*>(pBits);
        pic.arrPixels.assign(p, p + static_cast<std::size_t>(pic.cx) * static_cast<std::size_t>(pic.cy));
        SelectObject(hMem, hOld);
        DeleteObject(hDib);
    }
    DeleteDC(hMem);
    ReleaseDC(nullptr, hScreen);
    return pic;
}

// The program's pictures, decoded from its own resources.
class CPictures {
public:
    explicit CPictures(const std::filesystem::path& exe)
        : m_hModule(LoadLibraryExW(exe.wstring().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)),
          m_wBase(ChooseLangBase(GetUserDefaultUILanguage()))
    {
    }
    ~CPictures()
    {
        if (m_hModule != nullptr)
            FreeLibrary(m_hModule);
    }
    CPictures(const CPictures&) = delete;
    CPictures& operator=(const CPictures&) = delete;

    // The relative pictures drawn one over the other, scaled to cx × cy.
    PICTURE Compose(std::initializer_list<unsigned> arrIds, int cx, int cy) const
    {
        PICTURE pic;
        Gdiplus::Bitmap target(cx, cy, PixelFormat32bppARGB);
        {
            Gdiplus::Graphics g(&target);
            g.Clear(Gdiplus::Color(255, 255, 255, 255));
            for (unsigned nId : arrIds) {
                std::unique_ptr<Gdiplus::Bitmap> pImage = Load(nId);
                if (pImage == nullptr || pImage->GetLastStatus() != Gdiplus::Ok)
                    return pic;
                g.DrawImage(pImage.get(), 0, 0, cx, cy);
            }
        }
        Gdiplus::Rect rc(0, 0, cx, cy);
        Gdiplus::BitmapData data{};
        if (target.LockBits(&rc, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
            return pic;
        pic.cx = cx;
        pic.cy = cy;
        for (int y = 0; y < cy; ++y) {
            const auto* pRow =
                reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
            pic.arrPixels.insert(pic.arrPixels.end(), pRow, pRow + cx);
        }
        target.UnlockBits(&data);
        return pic;
    }

    // A text of the program's own table in the user's language ("key=text"
    // lines of UTF-8), empty when it has none.
    std::wstring Text(const std::string& strKey) const
    {
        HRSRC hInfo = FindResourceW(m_hModule, MAKEINTRESOURCEW(m_wBase + 99), MAKEINTRESOURCEW(10));  // RCDATA
        if (hInfo == nullptr)
            return {};
        const auto* p = static_cast<const char*>(LockResource(LoadResource(m_hModule, hInfo)));
        const std::string strTable(p, SizeofResource(m_hModule, hInfo));
        const std::size_t nAt = strTable.find("\n" + strKey + "=") != std::string::npos
                                    ? strTable.find("\n" + strKey + "=") + 1
                                    : (strTable.rfind(strKey + "=", 0) == 0 ? 0 : std::string::npos);
        if (nAt == std::string::npos)
            return {};
        const std::size_t nFrom = nAt + strKey.size() + 1;
        const std::string strLine = strTable.substr(nFrom, strTable.find('\n', nFrom) - nFrom);
        std::wstring str(strLine.size(), L'\0');
        str.resize(static_cast<std::size_t>(MultiByteToWideChar(
            CP_UTF8, 0, strLine.data(), static_cast<int>(strLine.size()), str.data(), static_cast<int>(str.size()))));
        return str;
    }

private:
    std::unique_ptr<Gdiplus::Bitmap> Load(unsigned nRelId) const
    {
        HRSRC hInfo = FindResourceW(m_hModule, MAKEINTRESOURCEW(m_wBase + nRelId), L"PNG");
        if (hInfo == nullptr)
            return nullptr;
        const DWORD cb = SizeofResource(m_hModule, hInfo);
        const void* p = LockResource(LoadResource(m_hModule, hInfo));
        HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, cb);
        if (p == nullptr || hMem == nullptr)
            return nullptr;
        std::memcpy(GlobalLock(hMem), p, cb);
        GlobalUnlock(hMem);
        IStream* pStream = nullptr;
        if (FAILED(CreateStreamOnHGlobal(hMem, TRUE, &pStream))) {
            GlobalFree(hMem);
            return nullptr;
        }
        auto pBitmap = std::make_unique<Gdiplus::Bitmap>(pStream);
        pStream->Release();
        return pBitmap;
    }

    HMODULE m_hModule;
    unsigned m_wBase;
};

// Mean per-channel distance over the pixels outside the excluded
// rectangles (client coordinates); a large value when the sizes differ.
double MeanDistance(const PICTURE& a, const PICTURE& b, const std::vector<RECT>& arrExcluded = {})
{
    if (a.cx != b.cx || a.cy != b.cy || a.arrPixels.empty() || a.arrPixels.size() != b.arrPixels.size())
        return 1e9;
    double dSum = 0;
    std::size_t nCount = 0;
    for (int y = 0; y < a.cy; ++y) {
        for (int x = 0; x < a.cx; ++x) {
            bool bExcluded = false;
            for (const RECT& rc : arrExcluded)
                bExcluded = bExcluded || (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom);
            if (bExcluded)
                continue;
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(a.cx) + static_cast<std::size_t>(x);
            for (int nShift : {0, 8, 16})
                dSum += std::abs(static_cast<int>((a.arrPixels[i] >> nShift) & 0xFF) -
                                 static_cast<int>((b.arrPixels[i] >> nShift) & 0xFF));
            nCount += 3;
        }
    }
    return nCount > 0 ? dSum / static_cast<double>(nCount) : 1e9;
}

// A child's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND hDlg, HWND hChild)
{
    RECT rc{};
    GetWindowRect(hChild, &rc);
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// The window shows the expected pictures (outside its buttons).
bool Shows(const CPictures& pictures, HWND hWnd, std::initializer_list<unsigned> arrIds, double* pdDistance = nullptr)
{
    RECT rc{};
    GetClientRect(hWnd, &rc);
    std::vector<RECT> arrButtons;
    for (const auto& [nId, state] : Buttons(hWnd))
        if (state.bVisible)
            arrButtons.push_back(ChildRect(hWnd, state.hWnd));
    const double d = MeanDistance(CaptureClient(hWnd), pictures.Compose(arrIds, rc.right, rc.bottom), arrButtons);
    if (pdDistance != nullptr)
        *pdDistance = d;
    return d < MAX_MEAN_DISTANCE;
}

// The button shows the face: the middle of the face is opaque, so it is
// compared there, whatever lies beneath the rounded corners.
bool ButtonShows(const CPictures& pictures, HWND hButton, unsigned nFace)
{
    RECT rc{};
    GetClientRect(hButton, &rc);
    const PICTURE shown = CaptureClient(hButton);
    const PICTURE expected = pictures.Compose({nFace}, rc.right, rc.bottom);
    const LONG dx = rc.right / 5;
    const LONG dy = rc.bottom / 5;
    const std::vector<RECT> arrFrame = {{0, 0, rc.right, dy},
                                        {0, rc.bottom - dy, rc.right, rc.bottom},
                                        {0, 0, dx, rc.bottom},
                                        {rc.right - dx, 0, rc.right, rc.bottom}};
    return MeanDistance(shown, expected, arrFrame) < MAX_MEAN_DISTANCE;
}

// Keys and clicks go into the program's queue as the window system would
// put them there: Enter to the window with the keyboard focus.
void PressEnter(HWND hDlg)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND hTarget = hDlg;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(hDlg, nullptr), &info) && info.hwndFocus != nullptr)
        hTarget = info.hwndFocus;
    const LPARAM lScan = static_cast<LPARAM>(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(hTarget, WM_KEYDOWN, VK_RETURN, 1 | lScan);
    PostMessageW(hTarget, WM_KEYUP, VK_RETURN, 1 | lScan | (LPARAM{3} << 30));
}

void Click(HWND hButton)
{
    RECT rc{};
    GetClientRect(hButton, &rc);
    const LPARAM lPoint = MAKELPARAM(rc.right / 2, rc.bottom / 2);
    PostMessageW(hButton, WM_LBUTTONDOWN, MK_LBUTTON, lPoint);
    PostMessageW(hButton, WM_LBUTTONUP, 0, lPoint);
}

class QueltProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gdiplus.IsStarted());
        m_exe = m_dir.Path() / "Quelt.exe";
        ASSERT_TRUE(CopyFileW(std::filesystem::path(QUELT_EXE).wstring().c_str(), m_exe.wstring().c_str(), FALSE));
        m_dir.WriteFile("KORVI_Ver1.20.bin", std::string(4096, '\x5A'));
    }

    CGdiplusSession m_gdiplus;
    CTempDir m_dir;
    std::filesystem::path m_exe;
};

TEST_F(QueltProgram, BesidePackageWithoutMachineShowsTitleThenConnectThenConnectionErrorOnEveryOk)
{
    CPictures pictures(m_exe);
    CDebugListener debug;
    ASSERT_TRUE(debug.IsListening());
    const auto tStart = Clock::now();
    CProgram program(m_exe);
    ASSERT_TRUE(program.IsStarted());
    debug.Follow(program.Id());

    // The title, painted.
    double dDistance = 0;
    ASSERT_TRUE(WaitFor([&] {
        const WINDOWS w = FindWindows(program.Id());
        return w.hTitle != nullptr && Shows(pictures, w.hTitle, {IMG_TITLE}, &dDistance);
    })) << "no title picture (last distance "
        << dDistance << ")";
    const auto msTitle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tStart).count();
    RecordProperty("title_painted_ms", std::to_string(msTitle));
    std::printf("title painted %lld ms after the process was started\n", static_cast<long long>(msTitle));
    {
        const WINDOWS wTitle = FindWindows(program.Id());
        RECT rc{};
        GetClientRect(wTitle.hTitle, &rc);
        std::printf("title window client area %ld x %ld\n", rc.right, rc.bottom);
    }

    // Then, by itself, the connect screen: OK alone in the centre.
    WINDOWS w;
    const auto IsConnectScreen = [&] {
        w = FindWindows(program.Id());
        if (w.hMain == nullptr || w.hTitle != nullptr || w.hPopup != nullptr || !IsWindowVisible(w.hMain) ||
            !IsWindowEnabled(w.hMain))
            return false;
        const auto map = Buttons(w.hMain);
        return map.at(1001).bVisible && map.at(1001).bEnabled && !map.at(1002).bVisible && !map.at(1003).bVisible &&
               Shows(pictures, w.hMain, {IMG_BACKGROUND, IMG_CONNECT}, &dDistance) &&
               ButtonShows(pictures, map.at(1001).hWnd, IMG_BTN_OK);
    };
    ASSERT_TRUE(WaitFor(IsConnectScreen))
        << "no connect screen (last distance " << dDistance << ")" << Describe(program.Id());
    EXPECT_EQ(debug.Count(ERROR_NO_MACHINE), 0u) << "nothing is checked before OK";

    struct PRESS {
        const char* pszHow;
        void (*pfnPress)(HWND hMain);
    };
    const PRESS arrPresses[] = {
        {"Enter", [](HWND hMain) { PressEnter(hMain); }},
        {"a click on OK", [](HWND hMain) { Click(GetDlgItem(hMain, 1001)); }},
        {"Enter again", [](HWND hMain) { PressEnter(hMain); }},
    };
    std::size_t nPresses = 0;
    for (const PRESS& press : arrPresses) {
        SCOPED_TRACE(press.pszHow);
        press.pfnPress(w.hMain);
        ++nPresses;

        // The pop-up over the disabled main window, with its OK.
        ASSERT_TRUE(WaitFor([&] {
            w = FindWindows(program.Id());
            return w.hPopup != nullptr && !IsWindowEnabled(w.hMain) &&
                   Shows(pictures, w.hPopup, {IMG_POPUP_BACKGROUND, IMG_POP_CONN_ERROR}, &dDistance) &&
                   ButtonShows(pictures, GetDlgItem(w.hPopup, 1001), IMG_BTN_OK);
        })) << "no connection-error pop-up (last distance "
            << dDistance << ")" << Describe(program.Id());
        ASSERT_TRUE(WaitFor([&] { return debug.Count(ERROR_NO_MACHINE) >= nPresses; }))
            << "debugger output: " << ::testing::PrintToString(debug.Text());

        // Acknowledged, it leaves the connect screen as it was.
        PressEnter(w.hPopup);
        ASSERT_TRUE(WaitFor(IsConnectScreen))
            << "not back on the connect screen (last distance " << dDistance << ")" << Describe(program.Id());
        EXPECT_EQ(debug.Count(ERROR_NO_MACHINE), nPresses) << "one check per press";
    }

    char szPeak[64];
    std::snprintf(szPeak, sizeof szPeak, "%.1f", program.PeakMiB());
    RecordProperty("peak_working_set_mib", szPeak);
    std::printf("peak working set %s MiB\n", szPeak);

    // A close request ends the program.
    PostMessageW(w.hMain, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return program.HasEnded(); })) << "the program did not end";
    EXPECT_EQ(debug.Count(ERROR_NO_MACHINE), std::size(arrPresses));
}

std::wstring WindowText(HWND hWnd)
{
    wchar_t sz[256] = {};
    GetWindowTextW(hWnd, sz, static_cast<int>(std::size(sz)));
    return sz;
}

// The task bar names the main window by its text (its icons are the
// backend's, tested there: Wine answers WM_GETICON from another process
// with none), and
// its Close (as the window menu's, from Alt+Space) asks the main window to
// close: that ends the screen in front as Alt+F4 does there. The title
// goes (the connect screen follows), a pop-up goes (its screen stays), and
// on a screen alone the program ends.
TEST_F(QueltProgram, TheTaskBarNamesTheWindowAndItsCloseEndsWhatIsInFront)
{
    CPictures pictures(m_exe);
    const std::wstring strTitle = pictures.Text("title.tool");
    ASSERT_FALSE(strTitle.empty());
    CProgram program(m_exe);
    ASSERT_TRUE(program.IsStarted());
    WINDOWS w;
    ASSERT_TRUE(WaitFor([&] {
        w = FindWindows(program.Id());
        return w.hTitle != nullptr && w.hMain != nullptr && IsWindowVisible(w.hMain);
    })) << "no title"
        << Describe(program.Id());
    const auto tTitle = Clock::now();
    EXPECT_EQ(WindowText(w.hMain), strTitle);
    EXPECT_EQ(WindowText(w.hTitle), strTitle);
    // The window menu the task bar and Alt+Space open.
    EXPECT_NE(GetWindowLongW(w.hMain, GWL_STYLE) & WS_SYSMENU, 0);

    // The title in front: it goes at once, long before its 3 s.
    PostMessageW(w.hMain, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitFor([&] {
        w = FindWindows(program.Id());
        return program.HasEnded() || (w.hTitle == nullptr && IsWindowEnabled(GetDlgItem(w.hMain, 1001)));
    }));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tTitle).count(), 2000);
    ASSERT_FALSE(program.HasEnded()) << "the close request ended the program instead of the title";

    // A pop-up in front: it goes, the connect screen stays. Enter once the
    // connect screen is painted: a key given while the screen is still being
    // shown (its button enabled, its picture not yet there) is not meant for
    // it and does nothing.
    double dDistance = 0;
    ASSERT_TRUE(WaitFor([&] {
        return Shows(pictures, w.hMain, {IMG_BACKGROUND, IMG_CONNECT}, &dDistance);
    })) << "no connect screen (last distance "
        << dDistance << ")" << Describe(program.Id());
    PressEnter(w.hMain);
    ASSERT_TRUE(WaitFor([&] {
        w = FindWindows(program.Id());
        return w.hPopup != nullptr && !IsWindowEnabled(w.hMain);
    })) << "no pop-up"
        << Describe(program.Id());
    EXPECT_EQ(WindowText(w.hPopup), strTitle);
    PostMessageW(w.hMain, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitFor([&] {
        w = FindWindows(program.Id());
        return program.HasEnded() || (w.hPopup == nullptr && IsWindowEnabled(w.hMain));
    })) << Describe(program.Id());
    ASSERT_FALSE(program.HasEnded());

    // The connect screen alone: the program ends.
    PostMessageW(w.hMain, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitFor([&] { return program.HasEnded(); })) << "the program did not end";
}

}  // namespace
