// quelt-demo: the wizard against a simulated machine, no hardware needed.
//
//   quelt-demo [--scenario NAME] [--walkthrough FOLDER] [--time-title] [PACKAGE]
//
// Scenarios: success (default), up-to-date, no-machine, first-fails,
// both-fail, no-package, not-taken (the machine comes back from its
// restart with its old version). On the success screen the demo's user
// takes the machine's power away and gives it back. --walkthrough presses through every screen by
// itself and saves a picture of each screen and pop-up into FOLDER, then
// prints the peak memory. --time-title measures the title: on Linux when the
// screen's frame buffer shows it and whether it stays, on Windows when it is
// painted; then prints the time from process start and ends. PACKAGE: the package file to send,
// taken by the same rules as the updater's argument, instead of the demo's
// own.
//
// Written once over the framework layer and its probe: the same program
// runs on Qt (Linux) and on Win32, where the machine stands behind a named
// pipe.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/AppPlatform.h"
#include "app/Language.h"
#include "app/QueltApp.h"
#include "base/AppState.h"
#include "demo/DemoPlatform.h"
#include "demo/Walkthrough.h"
#include "device/MachineProfile.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"
#include "ui/MainDlg.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/FwProbe.h"
#include "update/FirmwareFile.h"
#include "update/Transfer.h"

namespace {

struct SScenario {
    const char* pszName;
    bool bPackage;
    bool bMachine;
    const char* pszVersion;         // the version it reports, padded as it pads it
    int nFailingAttempts;           // transfers that break off
    const char* pszRestartVersion;  // after its restart; "": its old version
};

// One row a line (clang-format would pack the short rows).
// clang-format off
constexpr SScenario SCENARIOS[] = {
    {"success", true, true, "V1.10  ", 0, "V1.20  "},
    {"up-to-date", true, true, "V1.20  ", 0, ""},
    {"no-machine", true, false, "", 0, ""},
    {"first-fails", true, true, "V1.10  ", 1, "V1.20  "},
    {"both-fail", true, true, "V1.10  ", 2, ""},
    {"no-package", false, true, "V1.10  ", 0, ""},
    {"not-taken", true, true, "V1.10  ", 0, ""},
};
// clang-format on

// The machine's version reply: its model word, a space and the version;
// none for no version.
std::string ReplyWith(const char* pszVersion)
{
    return *pszVersion == '\0' ? std::string() : std::string(MACHINE_MODEL_UTF8) + ' ' + pszVersion;
}

constexpr std::size_t CB_PACKAGE = 96 * 1024;
constexpr std::size_t CB_BREAK_OFF = 8 * 1024;  // where a failing transfer ends

std::string MakePackage()
{
    std::string strBytes(CB_PACKAGE, '\0');
    std::uint32_t dwState = 0x1234567u;
    for (char& b : strBytes) {
        dwState = dwState * 1664525u + 1013904223u;
        b = static_cast<char>(dwState >> 24);
    }
    return strBytes;
}

// A transfer as the demo shows it: a failing attempt keeps its progress
// pop-up up as long as a good one does (the machine takes its time to give
// up), so a walkthrough can picture the pop-up in every scenario.
// The simulated machine takes the package at once; the demo shows the bar
// at fixed points instead, each held a moment: at the start, halfway, then
// the last byte and the first second of the settle wait's countdown. Fixed
// points make the walkthrough's pictures of the pop-up the same on every
// system.
constexpr std::chrono::milliseconds DEMO_PROGRESS_HOLD{600};

// In a walkthrough each fixed point is also held until it has been
// pictured: on a loaded machine the picture of a point could otherwise
// fall between two of the walkthrough's looks, and one system's pictures
// would lack it. Bounded, so a walkthrough that is stuck elsewhere ends.
constexpr std::chrono::seconds DEMO_PICTURE_WAIT_MAX{20};

class CPictureGate {
public:
    void Enable() noexcept { m_bEnabled = true; }
    // The walkthrough has pictured a progress point (UI thread).
    void Pictured()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nPictured;
        }
        m_cv.notify_all();
    }
    int Pictures()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_nPictured;
    }
    // Waits until nCount points have been pictured (transfer thread).
    void AwaitPictures(int nCount)
    {
        if (!m_bEnabled)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, DEMO_PICTURE_WAIT_MAX, [&] { return m_nPictured >= nCount; });
    }

private:
    std::atomic<bool> m_bEnabled{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nPictured = 0;
};

CPictureGate g_pictureGate;

class CDemoPacing final : public ITransferProgress {
public:
    explicit CDemoPacing(ITransferProgress* pNext) : m_pNext(pNext), m_nPicturedBefore(g_pictureGate.Pictures()) {}
    void OnProgress(const STransferProgress& progress) noexcept override
    {
        if (m_pNext == nullptr)
            return;
        const bool bStart = progress.qwSent == 0 && m_nShown == 0;
        const bool bHalf =
            progress.qwSent * 2 >= progress.qwTotal && progress.qwSent < progress.qwTotal && m_nShown == 1;
        const bool bEnd = progress.qwTotal != 0 && progress.qwSent == progress.qwTotal && m_nShown < 3;
        const bool bWait = progress.nSettleSecondsLeft > 0 && m_nShown == 3;
        if (!bStart && !bHalf && !bEnd && !bWait) {
            if (progress.qwTotal != 0 && progress.qwSent == progress.qwTotal)
                m_pNext->OnProgress(progress);
            return;
        }
        m_pNext->OnProgress(progress);
        const auto tShown = std::chrono::steady_clock::now();
        m_nShown = bEnd ? 3 : m_nShown + 1;
        g_pictureGate.AwaitPictures(m_nPicturedBefore + m_nShown);
        if (bStart || bHalf)
            std::this_thread::sleep_until(tShown + DEMO_PROGRESS_HOLD);
    }

private:
    ITransferProgress* m_pNext;
    const int m_nPicturedBefore;  // by the attempts before this one
    int m_nShown = 0;
};

int DemoSendFirmware(CAppState& app, ITransferProgress* pProgress, const std::stop_token& stop)
{
    const auto tStart = std::chrono::steady_clock::now();
    CDemoPacing pacing(pProgress);
    const int nResult = SendFirmwareWorker(app, &pacing, stop);
    if (nResult == 0) {
        const std::chrono::milliseconds msSettle(g_TransferSettleTime.Get());
        std::this_thread::sleep_until(tStart + 2 * DEMO_PROGRESS_HOLD + msSettle);
    }
    return nResult;
}

// The wizard's operations with the package in the demo's own folder and a
// fresh machine for every transfer attempt (the user restarts the machine
// in update mode each time).
class CDemoOps : public CWizardOps {
public:
    CDemoOps(const SScenario& scenario, std::wstring strFolder, std::wstring strNamed, std::size_t cbPackage)
        : m_scenario(scenario), m_strFolder(std::move(strFolder)), m_strNamed(std::move(strNamed)),
          m_cbPackage(cbPackage)
    {
        if (m_scenario.bMachine)
            PlugMachine(m_scenario.nFailingAttempts > 0);
    }

    int FindFirmware() override
    {
        return m_strNamed.empty() ? FindFirmwareFileIn(m_strFolder.c_str(), CAppState::Get())
                                  : FindFirmwareFileAt(m_strNamed.c_str(), CAppState::Get());
    }

    int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker) override
    {
        if (&info == &POPUP_SENDING) {
            ++m_nAttempt;
            if (m_nAttempt > 1)
                PlugMachine(m_nAttempt <= m_scenario.nFailingAttempts);
            if (pfnWorker == &SendFirmwareWorker)
                pfnWorker = &DemoSendFirmware;
        }
        return CWizardOps::RunPopup(info, pfnWorker);
    }

    CSimMachine* Machine() const { return m_pMachine.get(); }

private:
    void PlugMachine(bool bBreaksOff)
    {
        m_pMachine.reset();
        SSimScenario sim;
        sim.strReply = ReplyWith(m_scenario.pszVersion);
        sim.nPackageBytes = m_cbPackage;
        sim.strRestartReply = ReplyWith(m_scenario.pszRestartVersion);
        if (bBreaksOff)
            sim.nVanishAfterBytes = CB_BREAK_OFF;
        m_pMachine = std::make_unique<CSimMachine>(sim);
        m_pMachine->Plug();
    }

    const SScenario& m_scenario;
    std::wstring m_strFolder;
    std::wstring m_strNamed;  // a package named on the command line, full path
    std::size_t m_cbPackage;
    std::unique_ptr<CSimMachine> m_pMachine;
    int m_nAttempt = 0;
};

// The user on the success screen: takes the machine's power away when told
// to go (the walkthrough has pictured the waiting screen, or a moment has
// passed), and gives it back once the wizard has seen it go.
class CPowerCycle {
public:
    CPowerCycle(CMainDlg& dlg, CDemoOps& ops, bool bWhenTold) : m_dlg(dlg), m_ops(ops), m_bWhenTold(bWhenTold)
    {
        m_pTicker = std::make_unique<CFwTicker>(50, [this] { Tick(); });
    }
    void Go() { m_bGo = true; }
    // What the machine had received when its power went.
    const std::vector<std::uint8_t>& BytesAtRestart() const { return m_arrBytes; }

private:
    void Tick()
    {
        CSimMachine* pMachine = m_ops.Machine();
        if (pMachine == nullptr || m_dlg.m_nStep != STEP_UPDATED || m_bPlugged)
            return;
        if (!m_bUnplugged) {
            if (!m_bWhenTold && ++m_nTicks >= 30)
                m_bGo = true;
            if (!m_bGo)
                return;
            m_arrBytes = pMachine->Bytes();
            pMachine->Unplug();
            m_bUnplugged = true;
        } else if (m_dlg.GetRestartState() != ERestartState::Waiting) {
            pMachine->Plug();
            m_bPlugged = true;
        }
    }

    CMainDlg& m_dlg;
    CDemoOps& m_ops;
    bool m_bWhenTold;
    bool m_bGo = false;
    bool m_bUnplugged = false;
    bool m_bPlugged = false;
    int m_nTicks = 0;
    std::vector<std::uint8_t> m_arrBytes;
    std::unique_ptr<CFwTicker> m_pTicker;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: quelt-demo [--scenario NAME] [--walkthrough FOLDER] [--time-title] [PACKAGE]\nscenarios:");
    for (const SScenario& s : SCENARIOS)
        std::fprintf(stderr, " %s", s.pszName);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const SScenario* pScenario = &SCENARIOS[0];
    std::filesystem::path pathWalkthrough;
    bool bTimeTitle = false;
    std::wstring strNamedArg;
    const std::vector<std::wstring> arrArgs = DemoArguments(argc, argv);
    for (std::size_t i = 1; i < arrArgs.size(); ++i) {
        const std::wstring& strArg = arrArgs[i];
        if (strArg == L"--scenario" && i + 1 < arrArgs.size()) {
            pScenario = nullptr;
            for (const SScenario& s : SCENARIOS)
                if (arrArgs[i + 1] == std::wstring(s.pszName, s.pszName + std::strlen(s.pszName)))
                    pScenario = &s;
            if (pScenario == nullptr)
                return Usage();
            ++i;
        } else if (strArg == L"--time-title") {
            bTimeTitle = true;
        } else if (strArg == L"--walkthrough" && i + 1 < arrArgs.size()) {
            pathWalkthrough = DemoPath(arrArgs[++i]);
        } else if ((strArg.empty() || strArg[0] != L'-') && strNamedArg.empty()) {
            strNamedArg = strArg;
        } else {
            return Usage();
        }
    }
    const std::filesystem::path pathNamed = strNamedArg.empty() ? std::filesystem::path() : DemoPath(strNamedArg);
    const bool bWalk = !pathWalkthrough.empty();

    CFwSession session(argc, argv);
    CAppState::Get().m_wLangBase = ChooseLangBase(GetUserUiLanguage());
    // Long enough in a walkthrough for the progress pop-up to settle and be
    // pictured.
    g_TransferSettleTime.Set(bWalk ? 1000 : 2000);

    std::string strPackage = MakePackage();
    std::wstring strNamed;
    if (!pathNamed.empty()) {
        strNamed = GetFullPath(strNamedArg);
        std::ifstream file(pathNamed, std::ios::binary);
        strPackage.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    int nResult = 0;
    bool bStuck = false;
    ERestartState eRestart = ERestartState::Waiting;
    std::wstring strRestartVersion;
    std::vector<std::uint8_t> arrAtRestart;
    std::vector<std::filesystem::path> listSaved;
    std::unique_ptr<CDemoOps> pOps;
    {
        CTempDir dirPackage;
        if (pScenario->bPackage)
            dirPackage.WriteFile(std::string(MACHINE_MODEL_UTF8) + "_Ver1.20.bin", strPackage);
        pOps = std::make_unique<CDemoOps>(*pScenario, dirPackage.FolderText(), strNamed, strPackage.size());

        CMainDlg dlg(nullptr, pOps.get());
        theApp.m_pMainWnd = &dlg;
        std::unique_ptr<CWalkthrough> pWalk;
        CPowerCycle power(dlg, *pOps, bWalk);
        if (bWalk) {
            std::error_code ec;
            std::filesystem::create_directories(pathWalkthrough, ec);
            WALK_OPTIONS options;
            options.bAwaitRestart = true;
            g_pictureGate.Enable();
            pWalk = std::make_unique<CWalkthrough>(
                dlg,
                [&](const std::string& strName, int nVisit) {
                    if (IsProgressScreen(strName))
                        g_pictureGate.Pictured();
                    if (nVisit != 1)
                        return;
                    char szNumber[8];
                    std::snprintf(szNumber, sizeof szNumber, "%02zu-", listSaved.size() + 1);
                    const std::filesystem::path path = pathWalkthrough / (szNumber + strName + ".png");
                    if (std::unique_ptr<CBitmap> pPicture = FwProbeGrab(dlg.GetSafeHwnd());
                        pPicture && FwProbeSavePng(*pPicture, path))
                        listSaved.push_back(path);
                    if (strName == StepScreenName(STEP_UPDATED))
                        power.Go();
                },
                options);
        }
        double msTitle = 0;
        if (bTimeTitle) {
            DemoOnTitlePainted([&] {
                msTitle = DemoMsSinceProcessStart();
                dlg.EndDialog(FW_IDCANCEL);
            });
        }
        nResult = dlg.DoModal();
        theApp.m_pMainWnd = nullptr;
        eRestart = dlg.GetRestartState();
        strRestartVersion = dlg.GetRestartVersion();
        arrAtRestart = power.BytesAtRestart();
        if (bTimeTitle) {
            std::printf("title measured %.0f ms after process start\n", msTitle);
            return msTitle > 0 ? 0 : 1;
        }
        if (pWalk)
            bStuck = pWalk->Stuck();
    }

    std::printf("scenario %s: the wizard ended with %s\n", pScenario->pszName,
                nResult == FW_IDOK       ? "OK"
                : nResult == FW_IDCANCEL ? "Cancel"
                                         : "an error");
    if (eRestart == ERestartState::Confirmed || eRestart == ERestartState::NotTaken)
        std::printf("the machine reports version %s after its restart\n",
                    std::string(strRestartVersion.begin(), strRestartVersion.end()).c_str());
    if (CSimMachine* pMachine = pOps->Machine(); pMachine && pMachine->ByteCount() > 2) {
        // The machine's record holds the version query first; after its
        // restart, the one that asked for its version again.
        const std::vector<std::uint8_t> arrReceived = arrAtRestart.empty() ? pMachine->Bytes() : arrAtRestart;
        const bool bIntact = arrReceived.size() >= strPackage.size() && arrReceived.size() <= strPackage.size() + 2 &&
                             std::equal(strPackage.begin(), strPackage.end(),
                                        arrReceived.end() - static_cast<std::ptrdiff_t>(strPackage.size()),
                                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
        std::printf("the machine received %zu bytes; the package %s\n", arrReceived.size(),
                    bIntact ? "arrived intact" : "did not arrive whole");
    }
    for (const std::filesystem::path& path : listSaved)
        std::printf("picture: %s\n", path.string().c_str());
    if (bWalk)
        std::printf("peak memory: %.1f MiB\n", DemoPeakMemoryMiB());
    std::fflush(stdout);
    pOps.reset();
    // A wizard whose window could not be made did nothing.
    return bStuck || nResult == -1 ? 1 : 0;
}
