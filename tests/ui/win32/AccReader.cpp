// The screen reader's side on Windows: oleacc across processes. Runs in
// the same Wine desktop as the program it starts.

#include "tests/ui/AccReader.h"

#include <windows.h>

#include <oleacc.h>

#include <chrono>
#include <cwctype>
#include <thread>

namespace {

// mingw-w64's oleacc import library resolves IID_IAccessible to a code
// stub, not the GUID.
constexpr IID IID_ACCESSIBLE = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Deeper than any window of the wizard; ends a tree that loops.
constexpr int MAX_DEPTH = 6;

// With cch at -1 the text ends at its NUL and the converted size counts that NUL, so it is cut off
// at the end: "OK" converts to 3 bytes and returns 2. With an explicit length no NUL is added and
// none is removed. Null, empty or unconvertible text gives an empty string.
std::string Utf8(const wchar_t* psz, int cch = -1)
{
    if (psz == nullptr || cch == 0)
        return {};
    const int cb = WideCharToMultiByte(CP_UTF8, 0, psz, cch, nullptr, 0, nullptr, nullptr);
    std::string str(static_cast<std::size_t>(cb > 0 ? cb : 0), '\0');
    if (cb > 0)
        WideCharToMultiByte(CP_UTF8, 0, psz, cch, str.data(), cb, nullptr, nullptr);
    if (cch < 0 && !str.empty())
        str.pop_back();
    return str;
}

// Owns a BSTR that a COM call returns through the address operator. That operator hands out the
// bare pointer without freeing what is there, so each object may receive only one string.
class CBstr {
public:
    CBstr() = default;
    ~CBstr() { SysFreeString(m_b); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    BSTR* operator&() { return &m_b; }
    // The length comes from the BSTR's own prefix, so a NUL inside the text does not end it.
    std::string Text() const { return m_b == nullptr ? std::string() : Utf8(m_b, static_cast<int>(SysStringLen(m_b))); }

private:
    BSTR m_b = nullptr;
};

// Holds the one reference a COM call hands over through the address operator and releases it at
// the end of the scope. It adds no reference itself, and a second call into the same object would
// lose the first pointer.
template <class T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef()
    {
        if (m_p != nullptr)
            m_p->Release();
    }
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    T** operator&() { return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};

// VariantInit must come first: VariantClear in the destructor reads the type field to decide what
// to free, even when the call in between failed.
class CVariant {
public:
    CVariant() { VariantInit(&m_v); }
    ~CVariant() { VariantClear(&m_v); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    VARIANT& Get() { return m_v; }

private:
    VARIANT m_v;
};

// "42%": 42; anything else: -1.
int PercentOf(const std::string& strValue)
{
    // Two to four characters leave room for one to three digits before the sign, so the sum cannot
    // overflow. "100%" passes, while "%" alone and "1000%" give -1.
    if (strValue.size() < 2 || strValue.size() > 4 || strValue.back() != '%')
        return -1;
    int nPercent = 0;
    for (std::size_t i = 0; i + 1 < strValue.size(); ++i) {
        if (strValue[i] < '0' || strValue[i] > '9')
            return -1;
        nPercent = nPercent * 10 + (strValue[i] - '0');
    }
    return nPercent;
}

// Appends one node for either the object itself (CHILDID_SELF) or one of its simple elements,
// which have no interface of their own and are asked for through the parent with their id. A
// property that cannot be read leaves its field as it was, and the node is added all the same.
void ReadObject(IAccessible* pAcc, LONG lChild, int nDepth, AccTree& tree)
{
    VARIANT varChild;
    varChild.vt = VT_I4;
    varChild.lVal = lChild;
    SAccNode node;
    node.nDepth = nDepth;
    CVariant varRole;
    // A role may also come back as a string; only a numeric one can be matched against the
    // constants below.
    if (SUCCEEDED(pAcc->get_accRole(varChild, &varRole.Get())) && varRole.Get().vt == VT_I4) {
        const auto dwRole = static_cast<DWORD>(varRole.Get().lVal);
        switch (dwRole) {
        case ROLE_SYSTEM_DIALOG:
        case ROLE_SYSTEM_WINDOW:
        case ROLE_SYSTEM_CLIENT:
            node.eRole = EAccRole::Window;
            break;
        case ROLE_SYSTEM_PUSHBUTTON:
            node.eRole = EAccRole::Button;
            break;
        case ROLE_SYSTEM_PROGRESSBAR:
            node.eRole = EAccRole::ProgressBar;
            break;
        default:
            break;
        }
        wchar_t szRole[64] = L"";
        GetRoleTextW(dwRole, szRole, 64);
        node.strRole = Utf8(szRole);
    } else {
        node.strRole = "no role";
    }
    CBstr bstrName, bstrDescription, bstrValue;
    // Compared with S_OK and not tested with SUCCEEDED, because S_FALSE is a success code that
    // means there is no such text.
    if (pAcc->get_accName(varChild, &bstrName) == S_OK)
        node.strName = bstrName.Text();
    if (pAcc->get_accDescription(varChild, &bstrDescription) == S_OK)
        node.strDescription = bstrDescription.Text();
    if (pAcc->get_accValue(varChild, &bstrValue) == S_OK)
        node.strValue = bstrValue.Text();
    node.nPercent = PercentOf(node.strValue);
    tree.push_back(std::move(node));
}

// The object and its children: objects of their own (VT_DISPATCH) and
// simple elements of the object (VT_I4 child ids).
void ReadTree(IAccessible* pAcc, int nDepth, AccTree& tree)
{
    // The parent goes in before its children, so the flat list is in depth-first order and nDepth
    // alone tells the structure.
    ReadObject(pAcc, CHILDID_SELF, nDepth, tree);
    LONG cChildren = 0;
    // An object at depth 6 is still recorded, but its children are not visited.
    if (nDepth >= MAX_DEPTH || FAILED(pAcc->get_accChildCount(&cChildren)) || cChildren <= 0)
        return;
    std::vector<VARIANT> arrChildren(static_cast<std::size_t>(cChildren));
    LONG cGot = 0;
    if (FAILED(AccessibleChildren(pAcc, 0, cChildren, arrChildren.data(), &cGot)))
        return;
    // Fewer children may be returned than were counted, and only the first cGot entries are
    // filled.
    for (LONG i = 0; i < cGot; ++i) {
        VARIANT& var = arrChildren[static_cast<std::size_t>(i)];
        if (var.vt == VT_DISPATCH && var.pdispVal != nullptr) {
            CComRef<IAccessible> pChild;
            if (SUCCEEDED(var.pdispVal->QueryInterface(IID_ACCESSIBLE, reinterpret_cast<void**>(&pChild))))
                ReadTree(pChild.Get(), nDepth + 1, tree);
        } else if (var.vt == VT_I4) {
            ReadObject(pAcc, var.lVal, nDepth + 1, tree);
        }
        // Releases the child's IDispatch. The queried interface had a reference of its own,
        // already given back by pChild.
        VariantClear(&var);
    }
}

std::wstring Wide(const std::string& str)
{
    const int cch = MultiByteToWideChar(CP_UTF8, 0, str.c_str(), -1, nullptr, 0);
    // A failed conversion still gets one character, so that the pop_back below, which normally
    // drops the NUL, has something to remove.
    std::wstring strWide(static_cast<std::size_t>(cch > 0 ? cch : 1), L'\0');
    if (cch > 0)
        MultiByteToWideChar(CP_UTF8, 0, str.c_str(), -1, strWide.data(), cch);
    strWide.pop_back();
    return strWide;
}

// A path of this file system as Wine's drive Z: names it.
std::wstring WindowsPath(const std::string& strPath)
{
    std::wstring strWide = Wide(strPath);
    if (!strWide.empty() && strWide[0] == L'/') {
        for (wchar_t& ch : strWide)
            if (ch == L'/')
                ch = L'\\';
        // "/tmp/a b" becomes "Z:\tmp\a b"; a path without a leading slash is passed on unchanged.
        strWide = L"Z:" + strWide;
    }
    return strWide;
}

// Keeps a path or argument with spaces in one piece on the command line.
std::wstring Quoted(const std::wstring& str)
{
    return L"\"" + str + L"\"";
}

}  // namespace

// A zeroed pi means that no program was started; the methods and the destructor test its process
// handle for that.
struct CAccProgram::Impl {
    PROCESS_INFORMATION pi{};
    std::wstring strOutputPath;
    bool bComStarted = false;

    std::vector<HWND> ShownWindows() const
    {
        // A callback for EnumWindows cannot capture, so the process id and the result list travel
        // together through lParam. The pair outlives the enumeration, which is finished when the
        // call returns.
        std::pair<DWORD, std::vector<HWND>> search{pi.dwProcessId, {}};
        EnumWindows(
            [](HWND hWnd, LPARAM lParam) -> BOOL {
                auto* pSearch = reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(lParam);
                DWORD dwPid = 0;
                GetWindowThreadProcessId(hWnd, &dwPid);
                if (dwPid == pSearch->first && IsWindowVisible(hWnd))
                    pSearch->second.push_back(hWnd);
                // FALSE would end the enumeration at this window.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.second;
    }
};

CAccProgram::CAccProgram(const std::string& strExe, const std::vector<std::string>& listArgs)
    : m_pImpl(std::make_unique<Impl>())
{
    // A screen reader's thread: calls into the other process are marshalled
    // and wait for its answer.
    m_pImpl->bComStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    wchar_t szTemp[MAX_PATH] = L"";
    wchar_t szFile[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, szTemp);
    // With 0 as the number the system picks a unique name and creates the file, which is then
    // opened again below with an inheritable handle.
    GetTempFileNameW(szTemp, L"acc", 0, szFile);
    m_pImpl->strOutputPath = szFile;
    // The TRUE makes the handle inheritable. The child gets it only because CreateProcessW is also
    // told to inherit handles.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE hOutput = CreateFileW(szFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring strCommand = Quoted(WindowsPath(strExe));
    for (const std::string& strArg : listArgs)
        strCommand += L" " + Quoted(Wide(strArg));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = hOutput;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring strExeW = WindowsPath(strExe);
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(strExeW.c_str(), strCommand.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &m_pImpl->pi))
        m_pImpl->pi = PROCESS_INFORMATION{};
    // The child has its own copy of the handle by now, and ours is no longer needed.
    if (hOutput != INVALID_HANDLE_VALUE)
        CloseHandle(hOutput);
}

// The program has to be gone before its output file is deleted: the file was opened without delete
// sharing, so an open handle would block the removal. A program still running is ended with status
// 99 and given up to 10 seconds to go.
CAccProgram::~CAccProgram()
{
    if (m_pImpl->pi.hProcess != nullptr) {
        if (WaitForSingleObject(m_pImpl->pi.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_pImpl->pi.hProcess, 99);
            WaitForSingleObject(m_pImpl->pi.hProcess, 10000);
        }
        CloseHandle(m_pImpl->pi.hThread);
        CloseHandle(m_pImpl->pi.hProcess);
    }
    DeleteFileW(m_pImpl->strOutputPath.c_str());
    // Only a successful CoInitializeEx may be balanced by this call.
    if (m_pImpl->bComStarted)
        CoUninitialize();
}

bool CAccProgram::Started() const
{
    return m_pImpl->pi.hProcess != nullptr;
}

unsigned long CAccProgram::ProcessId() const
{
    return m_pImpl->pi.dwProcessId;
}

// Reads everything anew on each call, one tree for each visible top-level window. A window that
// gives no accessible object is left out, so the list can be shorter than the number of windows.
std::vector<AccTree> CAccProgram::ReadWindows()
{
    std::vector<AccTree> listWindows;
    for (HWND hWnd : m_pImpl->ShownWindows()) {
        CComRef<IAccessible> pAcc;
        if (FAILED(AccessibleObjectFromWindow(hWnd, static_cast<DWORD>(OBJID_CLIENT), IID_ACCESSIBLE,
                                              reinterpret_cast<void**>(&pAcc))) ||
            pAcc.Get() == nullptr)
            continue;
        AccTree tree;
        ReadTree(pAcc.Get(), 0, tree);
        listWindows.push_back(std::move(tree));
    }
    return listWindows;
}

bool CAccProgram::PressEnter()
{
    // Keys go to the foreground window's focus: it must be the program's.
    const HWND hForeground = GetForegroundWindow();
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hForeground, &dwPid);
    if (dwPid != m_pImpl->pi.dwProcessId)
        return false;
    INPUT arrInputs[2]{};
    for (int i = 0; i < 2; ++i) {
        arrInputs[i].type = INPUT_KEYBOARD;
        arrInputs[i].ki.wVk = VK_RETURN;
        arrInputs[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_RETURN, 0 /* MAPVK_VK_TO_VSC */));
        arrInputs[i].ki.dwFlags = i == 0 ? 0 : KEYEVENTF_KEYUP;
    }
    // SendInput returns how many events it inserted, so a press without its release counts as a
    // failure.
    return SendInput(2, arrInputs, sizeof(INPUT)) == 2;
}

// Returns the exit status, or -1 if the program was not started or is still running when the time
// is up. A timeout of 0 only looks, and -1 converts to INFINITE.
int CAccProgram::Wait(int nTimeoutMs)
{
    if (m_pImpl->pi.hProcess == nullptr ||
        WaitForSingleObject(m_pImpl->pi.hProcess, static_cast<DWORD>(nTimeoutMs)) != WAIT_OBJECT_0)
        return -1;
    DWORD dwStatus = 0;
    GetExitCodeProcess(m_pImpl->pi.hProcess, &dwStatus);
    return static_cast<int>(dwStatus);
}

// May be called while the program still runs, since both sides share the file for reading and
// writing. Each call starts at the beginning and returns all that is written so far.
std::string CAccProgram::Output() const
{
    std::string strText;
    HANDLE hFile = CreateFileW(m_pImpl->strOutputPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return strText;
    char buf[4096];
    DWORD cbRead = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which is what ends the loop.
    while (ReadFile(hFile, buf, sizeof buf, &cbRead, nullptr) && cbRead > 0)
        strText.append(buf, cbRead);
    CloseHandle(hFile);
    return strText;
}
