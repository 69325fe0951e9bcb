// The Windows file chooser for the package under Wine: the system's
// file-open dialog and the message about a refused pick, over the real main
// and title windows, with the package source the program gives its wizard.
// The dialogs are driven the way a user fills them in (the file name typed
// into their name box, Open, Retry, Close). The "program's folder" is a
// temporary folder.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <cwchar>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/PackageSource.h"
#include "app/QueltApp.h"
#include "tests/support/TempDir.h"
#include "ui/MainDlg.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/FwProbe.h"

namespace {

class CWindowSystem : public testing::Environment {
public:
    void SetUp() override
    {
        CAppState::Get().m_wLangBase = 0x0900;
        m_pSession = std::make_unique<CFwSession>();
    }
    void TearDown() override { m_pSession.reset(); }

private:
    std::unique_ptr<CFwSession> m_pSession;
};
const testing::Environment* const g_pWindows = testing::AddGlobalTestEnvironment(new CWindowSystem);

// What the user does in one chooser: pick a file of the package folder, or
// cancel (null).
using PICK = const char*;
constexpr PICK CANCEL = nullptr;

// A refused pick's message: whether the user ends there (Close), else
// chooses again (Retry).
struct REFUSAL {
    bool bEnd;
};

struct CHOOSER_CASE {
    const char* pszName;
    std::vector<const char*> listBeside;  // files beside the program
    std::vector<PICK> listPicks;          // one per chooser, in order
    bool bConnect;                        // the wizard goes on to the connect screen
    const wchar_t* pszFile;               // the package taken (in the package folder), or null
    std::vector<REFUSAL> listRefusals = {};
};
void PrintTo(const CHOOSER_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

const CHOOSER_CASE CASES[] = {
    {"PackageBesideTheProgramNeedsNoChooser", {"KORVI_Ver1.20.bin"}, {}, true, nullptr},
    {"PickingAPackageGoesOnToConnect", {}, {"KORVI_Ver1.30.bin"}, true, L"KORVI_Ver1.30.bin"},
    {"CancellingEndsTheProgram", {}, {CANCEL}, false, nullptr},
    {"ARefusedPickAsksAgain", {}, {"notes.bin", "KORVI_Ver1.30.bin"}, true, L"KORVI_Ver1.30.bin", {{false}}},
    {"ARefusedPickCanEnd", {}, {"notes.bin"}, false, nullptr, {{true}}},
    {"TwoFilesBesideAreNoPackageSoItAsks",
     {"KORVI_Ver1.20.bin", "old.bin"},
     {"KORVI_Ver1.30.bin"},
     true,
     L"KORVI_Ver1.30.bin"},
};

BOOL CALLBACK CollectSystemDialog(HWND h, LPARAM lParam)
{
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(h, &dwProcess);
    wchar_t szClass[16] = {};
    GetClassNameW(h, szClass, 16);
    if (dwProcess == GetCurrentProcessId() && IsWindowVisible(h) && std::wcscmp(szClass, L"#32770") == 0 &&
        FwGetBackend()->FromHandle(reinterpret_cast<FW_HWND>(h)) == nullptr)
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(h);
    return TRUE;
}

// The shown top-level dialogs of this process that are not the framework's:
// the system's chooser and message.
std::vector<HWND> SystemDialogs()
{
    std::vector<HWND> list;
    EnumWindows(&CollectSystemDialog, reinterpret_cast<LPARAM>(&list));
    return list;
}

BOOL CALLBACK FindShownEdit(HWND h, LPARAM lParam)
{
    wchar_t szClass[16] = {};
    GetClassNameW(h, szClass, 16);
    if (_wcsicmp(szClass, L"Edit") == 0 && IsWindowVisible(h)) {
        *reinterpret_cast<HWND*>(lParam) = h;
        return FALSE;
    }
    return TRUE;
}

// The chooser's file name box: its first shown edit field.
HWND NameBox(HWND hDlg)
{
    HWND hFound = nullptr;
    EnumChildWindows(hDlg, &FindShownEdit, reinterpret_cast<LPARAM>(&hFound));
    return hFound;
}

BOOL CALLBACK AppendText(HWND h, LPARAM lParam)
{
    wchar_t sz[1024] = {};
    GetWindowTextW(h, sz, 1024);
    *reinterpret_cast<std::wstring*>(lParam) += std::wstring(sz) + L"\n";
    return TRUE;
}

// Every text a window shows in its children.
std::wstring TextsOf(HWND hDlg)
{
    std::wstring str;
    EnumChildWindows(hDlg, &AppendText, reinterpret_cast<LPARAM>(&str));
    return str;
}

class PackageChooser : public testing::TestWithParam<CHOOSER_CASE> {
protected:
    void SetUp() override
    {
        CAppState& state = CAppState::Get();
        std::wmemset(state.m_szFirmwareFile, L'\0', std::size(state.m_szFirmwareFile));
        std::wmemset(state.m_szFirmwareVer, L'\0', std::size(state.m_szFirmwareVer));
        // A pick too long for the state is not among the cases: the system's
        // dialog takes no path that long (Wine's fails on it), and the
        // words of its message are the portable RefusalText's.
        for (const char* pszName : {"KORVI_Ver1.30.bin", "notes.bin"})
            m_dirPackages.WriteFile(pszName, "package");
    }

    CTempDir m_dirProgram;
    CTempDir m_dirPackages;
};

TEST_P(PackageChooser, Run)
{
    const CHOOSER_CASE& c = GetParam();
    for (const char* pszName : c.listBeside)
        m_dirProgram.WriteFile(pszName, "package");
    const std::wstring strPackages = m_dirPackages.FolderText();
    CPackageSource source(false, std::wstring(), m_dirProgram.FolderText());
    CMainDlg dlg(nullptr, &source);
    theApp.m_pMainWnd = &dlg;

    std::size_t nChoosers = 0;
    bool bTitlePressed = false;
    bool bConnect = false;
    bool bTimedOut = false;
    bool bOwned = true;
    std::set<HWND> setHandled;
    std::vector<std::wstring> listMessages;
    std::vector<bool> listRetryAndClose;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    CFwTicker ticker(50, [&] {
        if (std::chrono::steady_clock::now() > tEnd) {
            bTimedOut = true;
            for (HWND h : SystemDialogs())
                PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
            dlg.EndDialog(FW_IDCANCEL);
            return;
        }
        if (CSplashDlg::s_pSplash != nullptr) {
            if (!bTitlePressed)
                bTitlePressed = FwProbeKey(CSplashDlg::s_pSplash->GetSafeHwnd(), FW_VK_SPACE);
            return;
        }
        for (HWND h : SystemDialogs()) {
            if (setHandled.count(h) != 0)
                continue;
            bOwned = bOwned && GetWindow(h, GW_OWNER) == reinterpret_cast<HWND>(dlg.GetSafeHwnd());
            if (GetDlgItem(h, IDRETRY) != nullptr) {
                // The message about a refused pick.
                setHandled.insert(h);
                const std::size_t nIndex = listMessages.size();
                listMessages.push_back(TextsOf(h));
                listRetryAndClose.push_back(GetDlgItem(h, IDCLOSE) != nullptr);
                const bool bEnd = nIndex < c.listRefusals.size() ? c.listRefusals[nIndex].bEnd : true;
                PostMessageW(h, WM_COMMAND, bEnd ? IDCLOSE : IDRETRY, 0);
                return;
            }
            if (HWND hName = NameBox(h)) {
                setHandled.insert(h);
                const PICK pick = nChoosers < c.listPicks.size() ? c.listPicks[nChoosers] : CANCEL;
                ++nChoosers;
                if (pick == CANCEL) {
                    PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
                } else {
                    const std::string strPick(pick);
                    SetWindowTextW(hName, (strPackages + std::wstring(strPick.begin(), strPick.end())).c_str());
                    PostMessageW(h, WM_COMMAND, IDOK, 0);
                }
                return;
            }
        }
        if (dlg.m_nStep == STEP_CONNECT && dlg.GetButton(1001).IsWindowVisible()) {
            bConnect = true;
            dlg.EndDialog(FW_IDOK);
        }
    });
    const int nResult = dlg.DoModal();
    theApp.m_pMainWnd = nullptr;

    ASSERT_FALSE(bTimedOut) << "choosers " << nChoosers << ", messages " << listMessages.size();
    EXPECT_TRUE(bOwned) << "a dialog not owned by the main window";
    EXPECT_EQ(nChoosers, c.listPicks.size());
    ASSERT_EQ(listMessages.size(), c.listRefusals.size());
    for (std::size_t i = 0; i < listMessages.size(); ++i) {
        const std::string strMessage(listMessages[i].begin(), listMessages[i].end());
        EXPECT_NE(listMessages[i].find(L"\u201Cnotes.bin\u201D is not a firmware package"), std::wstring::npos)
            << strMessage;
        EXPECT_NE(listMessages[i].find(L"KORVI_Ver1.20.bin"), std::wstring::npos) << strMessage;
        EXPECT_NE(listMessages[i].find(L"Choose another file, or end the program."), std::wstring::npos) << strMessage;
        EXPECT_TRUE(listRetryAndClose[i]) << "the message offers Retry and Close";
    }
    EXPECT_EQ(bConnect, c.bConnect);
    EXPECT_EQ(nResult, c.bConnect ? FW_IDOK : FW_IDCANCEL);
    const CAppState& state = CAppState::Get();
    if (c.bConnect) {
        const std::wstring strFile =
            c.pszFile != nullptr ? strPackages + c.pszFile : m_dirProgram.FolderText() + L"KORVI_Ver1.20.bin";
        EXPECT_EQ(std::wstring(state.m_szFirmwareFile), strFile);
    } else {
        EXPECT_EQ(state.m_szFirmwareFile[0], L'\0');
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageChooser, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<CHOOSER_CASE>& param) {
                             return std::string(param.param.pszName);
                         });

}  // namespace
