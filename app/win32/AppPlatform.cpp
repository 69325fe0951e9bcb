#include "app/AppPlatform.h"

#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>

#include <cstdlib>
#include <string>

#include "app/RefusalText.h"
#include "base/BasePlatform.h"
#include "device/MachineProfile.h"
#include "ui/fw/FwApp.h"
#include "ui/fw/FwWnd.h"

std::uint16_t GetUserUiLanguage()
{
    return GetUserDefaultUILanguage();
}

std::wstring GetFullPath(const std::wstring& strPath)
{
    if (strPath.empty()) {
        return strPath;
    }
    std::wstring strFull(MAX_PATH, L'\0');
    for (;;) {
        const DWORD cch =
            GetFullPathNameW(strPath.c_str(), static_cast<DWORD>(strFull.size()), strFull.data(), nullptr);
        if (cch == 0) {
            return strPath;
        }
        if (cch < strFull.size()) {
            strFull.resize(cch);
            return strFull;
        }
        strFull.resize(cch);
    }
}

namespace {

// The console of the process that started this one (a cmd or PowerShell
// window), opened once: a windowed program gets no console of its own, so
// without this "Quelt.exe --help" typed there would print nothing.
// INVALID_HANDLE_VALUE when the starter has none.
HANDLE ParentConsole()
{
    struct SConsole {
        HANDLE h = INVALID_HANDLE_VALUE;
        SConsole()
        {
            // Refused as "access denied" when the process has a console
            // already (Wine hands the starter's down): that one, then.
            if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
                h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
            }
        }
        ~SConsole()
        {
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
            }
        }
        SConsole(const SConsole&) = delete;
        SConsole& operator=(const SConsole&) = delete;
    };
    static const SConsole s_console;
    return s_console.h;
}

void WriteStream(const std::wstring& strText, DWORD dwStream)
{
    // A windowed program has standard streams when its starter gave it
    // them (a redirection), else it writes to its starter's console; the
    // debugger output always sees the text.
    OutputDebugStringW(strText.c_str());
    HANDLE hErr = GetStdHandle(dwStream);
    if (hErr == nullptr || hErr == INVALID_HANDLE_VALUE) {
        hErr = ParentConsole();
    }
    if (hErr == INVALID_HANDLE_VALUE) {
        return;
    }
    // A console shows UTF-8 bytes in its own code page: it takes the text
    // as it is. A file or a pipe gets UTF-8.
    DWORD dwMode = 0;
    if (GetConsoleMode(hErr, &dwMode)) {
        DWORD cchWritten = 0;
        WriteConsoleW(hErr, strText.data(), static_cast<DWORD>(strText.size()), &cchWritten, nullptr);
        return;
    }
    const int cb =
        WideCharToMultiByte(CP_UTF8, 0, strText.data(), static_cast<int>(strText.size()), nullptr, 0, nullptr, nullptr);
    if (cb <= 0) {
        return;
    }
    std::string strBytes(static_cast<std::size_t>(cb), '\0');
    WideCharToMultiByte(CP_UTF8, 0, strText.data(), static_cast<int>(strText.size()), strBytes.data(), cb, nullptr,
                        nullptr);
    DWORD cbWritten = 0;
    WriteFile(hErr, strBytes.data(), static_cast<DWORD>(strBytes.size()), &cbWritten, nullptr);
}

}  // namespace

void WriteStandardError(const std::wstring& strText)
{
    WriteStream(strText, STD_ERROR_HANDLE);
}

void WriteStandardOutput(const std::wstring& strText)
{
    WriteStream(strText, STD_OUTPUT_HANDLE);
}

namespace {

// The window the chooser and its messages belong to: the main window.
HWND ChooserOwner()
{
    const CFwWnd* pMain = FwGetMainWnd();
    return pMain != nullptr ? reinterpret_cast<HWND>(pMain->GetSafeHwnd()) : nullptr;
}

// COM for the file dialog on this (the UI) thread, for the life of the
// object.
class CComApartment {
public:
    CComApartment() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~CComApartment()
    {
        if (SUCCEEDED(m_hr)) {
            CoUninitialize();
        }
    }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;

private:
    HRESULT m_hr;
};

template <class T>
class CComPtr {
public:
    CComPtr() = default;
    ~CComPtr()
    {
        if (m_p != nullptr) {
            m_p->Release();
        }
    }
    CComPtr(const CComPtr&) = delete;
    CComPtr& operator=(const CComPtr&) = delete;
    T** Out() noexcept { return &m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace

bool ChoosePackageFile(std::wstring& strPath)
{
    const CComApartment apartment;
    CComPtr<IFileOpenDialog> pDialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(pDialog.Out())))) {
        DebugOutput(L"The file chooser cannot be made.\n");
        return false;
    }
    const std::wstring strPattern = std::wstring(MACHINE_MODEL) + L"_*.bin";
    const std::wstring strFilterName = L"Firmware package (" + strPattern + L")";
    const COMDLG_FILTERSPEC arrFilters[] = {{strFilterName.c_str(), strPattern.c_str()}};
    pDialog->SetFileTypes(1, arrFilters);
    pDialog->SetTitle(L"Quelt");
    DWORD dwOptions = 0;
    pDialog->GetOptions(&dwOptions);
    pDialog->SetOptions(dwOptions | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
    // After a refused pick, that pick's folder; at first the system's own
    // choice (the folder last used).
    if (const std::size_t posName = strPath.find_last_of(L"\\/"); posName != std::wstring::npos) {
        CComPtr<IShellItem> pFolder;
        if (SUCCEEDED(SHCreateItemFromParsingName(strPath.substr(0, posName + 1).c_str(), nullptr,
                                                  IID_PPV_ARGS(pFolder.Out())))) {
            pDialog->SetFolder(pFolder.operator->());
        }
    }
    if (FAILED(pDialog->Show(ChooserOwner()))) {
        return false;  // cancelled
    }
    CComPtr<IShellItem> pItem;
    PWSTR pszPath = nullptr;
    if (FAILED(pDialog->GetResult(pItem.Out())) || FAILED(pItem->GetDisplayName(SIGDN_FILESYSPATH, &pszPath))) {
        return false;
    }
    strPath = pszPath;
    CoTaskMemFree(pszPath);
    return true;
}

bool ExplainRefusedPick(EPickRefusal eWhy, const std::wstring& strPath)
{
    const SRefusalText text = RefusalText(eWhy, strPath);
    // The task dialog (common controls 6, which the program's manifest
    // asks for) has Retry and Close; without it, a message box with Retry
    // and Cancel.
    using PFN_TASK_DIALOG_INDIRECT = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    const HMODULE hComctl = GetModuleHandleW(L"comctl32.dll");
    const auto pfnTaskDialog = hComctl != nullptr ? reinterpret_cast<PFN_TASK_DIALOG_INDIRECT>(reinterpret_cast<void*>(
                                                        GetProcAddress(hComctl, "TaskDialogIndirect")))
                                                  : nullptr;
    if (pfnTaskDialog != nullptr) {
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = ChooserOwner();
        config.dwCommonButtons = TDCBF_RETRY_BUTTON | TDCBF_CLOSE_BUTTON;
        config.pszWindowTitle = L"Quelt";
        config.pszMainIcon = TD_WARNING_ICON;
        config.pszMainInstruction = text.strText.c_str();
        config.pszContent = text.strAdvice.c_str();
        config.nDefaultButton = IDRETRY;
        int nButton = 0;
        if (SUCCEEDED(pfnTaskDialog(&config, &nButton, nullptr, nullptr))) {
            return nButton == IDRETRY;
        }
    }
    const std::wstring strMessage = text.strText + L"\n\n" + text.strAdvice;
    return MessageBoxW(ChooserOwner(), strMessage.c_str(), L"Quelt", MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}

// A windowed program gets no termination signals: the system's end of the
// session comes as WM_QUERYENDSESSION, which CStayAwake answers.
void WatchProcessRequests(const PROCESS_REQUESTS&) {}

void DeferEndRequests(bool) noexcept {}

void EndOnRequest(int nCode)
{
    ExitProcess(static_cast<UINT>(128 + nCode));
}

namespace {

constexpr UINT_PTR ID_REFUSE_END_SESSION = 0x51E1;

// Keeps the session from ending while the main window is subclassed.
LRESULT CALLBACK RefuseEndSession(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (nMsg == WM_QUERYENDSESSION) {
        return FALSE;
    }
    return DefSubclassProc(hWnd, nMsg, wParam, lParam);
}

}  // namespace

struct CStayAwake::Impl {
    HWND hMain = nullptr;
    bool bState = false;       // the thread's execution state was set
    bool bReason = false;      // a shutdown block reason was created
    bool bSubclassed = false;  // the end-session query is refused
};

CStayAwake::CStayAwake(std::uintptr_t hMain) : m_pImpl(std::make_unique<Impl>())
{
    // The execution state belongs to this thread, the UI thread, which
    // lives through the attempt.
    m_pImpl->bState = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    m_pImpl->hMain = reinterpret_cast<HWND>(hMain);
    if (m_pImpl->hMain != nullptr) {
        m_pImpl->bReason =
            ShutdownBlockReasonCreate(m_pImpl->hMain, L"Quelt is sending firmware to the machine.") != FALSE;
        m_pImpl->bSubclassed = SetWindowSubclass(m_pImpl->hMain, &RefuseEndSession, ID_REFUSE_END_SESSION, 0) != FALSE;
    }
    if (!m_pImpl->bState) {
        DebugOutput(L"The system may sleep during the transfer: its execution state cannot be set.\n");
    }
}

CStayAwake::~CStayAwake()
{
    if (m_pImpl->bSubclassed) {
        RemoveWindowSubclass(m_pImpl->hMain, &RefuseEndSession, ID_REFUSE_END_SESSION);
    }
    if (m_pImpl->bReason) {
        ShutdownBlockReasonDestroy(m_pImpl->hMain);
    }
    if (m_pImpl->bState) {
        SetThreadExecutionState(ES_CONTINUOUS);
    }
}

bool CStayAwake::IsHeld() const noexcept
{
    return m_pImpl->bState && (m_pImpl->hMain == nullptr || m_pImpl->bSubclassed);
}

namespace {

// Named in the session's own namespace: other sessions run their own copy.
constexpr wchar_t SESSION_MUTEX[] = L"Local\\Quelt.Updater";
// The first copy's process id, for the second copy.
constexpr wchar_t OWNER_MAPPING[] = L"Local\\Quelt.Updater.Owner";

struct SFindMain {
    DWORD dwProcess;
    HWND hMain;
};

BOOL CALLBACK FindMainWindow(HWND hWnd, LPARAM lParam)
{
    auto& ctx = *reinterpret_cast<SFindMain*>(lParam);
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hWnd, &dwProcess);
    // The main window owns the others (the title, the pop-ups).
    if (dwProcess == ctx.dwProcess && GetWindow(hWnd, GW_OWNER) == nullptr && IsWindowVisible(hWnd)) {
        ctx.hMain = hWnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

struct CSessionLock::Impl {
    HANDLE hMutex = nullptr;
    HANDLE hOwner = nullptr;
    bool bFirst = true;
    ~Impl()
    {
        for (HANDLE h : {hOwner, hMutex}) {
            if (h != nullptr) {
                CloseHandle(h);
            }
        }
    }
};

CSessionLock::CSessionLock() : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->hMutex = CreateMutexW(nullptr, FALSE, SESSION_MUTEX);
    if (m_pImpl->hMutex == nullptr) {
        DebugOutput(L"The session's mutex cannot be made: another copy of the program is not looked for.\n");
        return;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        m_pImpl->bFirst = false;
        return;
    }
    m_pImpl->hOwner =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), OWNER_MAPPING);
    if (m_pImpl->hOwner != nullptr) {
        if (void* pView = MapViewOfFile(m_pImpl->hOwner, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
            *static_cast<volatile DWORD*>(pView) = GetCurrentProcessId();
            UnmapViewOfFile(pView);
        }
    }
}

CSessionLock::~CSessionLock() = default;

bool CSessionLock::IsFirst() const noexcept
{
    return m_pImpl->bFirst;
}

void CSessionLock::CallOtherCopy() const
{
    const HANDLE hOwner = OpenFileMappingW(FILE_MAP_READ, FALSE, OWNER_MAPPING);
    if (hOwner == nullptr) {
        return;
    }
    DWORD dwProcess = 0;
    if (const void* pView = MapViewOfFile(hOwner, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
        dwProcess = *static_cast<const volatile DWORD*>(pView);
        UnmapViewOfFile(pView);
    }
    CloseHandle(hOwner);
    SFindMain ctx{dwProcess, nullptr};
    if (dwProcess == 0 || dwProcess == GetCurrentProcessId()) {
        return;
    }
    EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&ctx));
    if (ctx.hMain == nullptr) {
        return;
    }
    if (IsIconic(ctx.hMain)) {
        ShowWindow(ctx.hMain, SW_RESTORE);
    }
    // The window that has the main window's input: a pop-up over it.
    SetForegroundWindow(GetLastActivePopup(ctx.hMain));
}
