// quelt-demo: the wizard against a simulated machine, no hardware needed.
//
//   quelt-demo [--scenario NAME] [--walkthrough FOLDER] [--time-title]
//
// Scenarios: success (default), up-to-date, no-machine, first-fails,
// both-fail, no-package. --walkthrough presses through every screen by
// itself and saves a picture of each screen and pop-up into FOLDER, then
// prints the peak memory. --time-title prints the time from process start
// until the title is painted, and ends.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppPlatform.h"
#include "app/Language.h"
#include "app/QueltApp.h"
#include "base/linux/Utf8.h"
#include "demo/Walkthrough.h"
#include "tests/support/SimMachine.h"
#include "ui/MainDlg.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/qt/QtBackend.h"
#include "update/FirmwareFile.h"
#include "update/Transfer.h"

namespace {

struct SScenario {
    const char* pszName;
    bool bPackage;
    bool bMachine;
    const char* pszReply;
    int nFailingAttempts;  // transfers that break off
};

constexpr SScenario SCENARIOS[] = {
    {"success", true, true, "KORVI V1.10  ", 0},
    {"up-to-date", true, true, "KORVI V1.20  ", 0},
    {"no-machine", true, false, "", 0},
    {"first-fails", true, true, "KORVI V1.10  ", 1},
    {"both-fail", true, true, "KORVI V1.10  ", 2},
    {"no-package", false, true, "KORVI V1.10  ", 0},
};

constexpr std::size_t CB_PACKAGE = 96 * 1024;
constexpr std::size_t CB_BREAK_OFF = 8 * 1024;  // where a failing transfer ends

std::vector<std::uint8_t> MakePackage()
{
    std::vector<std::uint8_t> arrBytes(CB_PACKAGE);
    std::uint32_t dwState = 0x1234567u;
    for (auto& b : arrBytes) {
        dwState = dwState * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(dwState >> 24);
    }
    return arrBytes;
}

// The wizard's operations with the package in the demo's own folder and a
// fresh machine for every transfer attempt (the user restarts the machine
// in update mode each time).
class CDemoOps : public CWizardOps {
public:
    CDemoOps(const SScenario& scenario, std::wstring strFolder) : m_scenario(scenario), m_strFolder(std::move(strFolder))
    {
        if (m_scenario.bMachine)
            PlugMachine(m_scenario.nFailingAttempts > 0);
    }

    int FindFirmware() override { return FindFirmwareFileIn(m_strFolder.c_str(), CAppState::Get()); }

    int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker) override
    {
        if (&info == &POPUP_SENDING) {
            ++m_nAttempt;
            if (m_nAttempt > 1)
                PlugMachine(m_nAttempt <= m_scenario.nFailingAttempts);
        }
        return CWizardOps::RunPopup(info, pfnWorker);
    }

    CSimMachine* Machine() const { return m_pMachine.get(); }

private:
    void PlugMachine(bool bBreaksOff)
    {
        m_pMachine.reset();
        SSimScenario sim;
        sim.strReply = m_scenario.pszReply;
        if (bBreaksOff)
            sim.nVanishAfterBytes = CB_BREAK_OFF;
        m_pMachine = std::make_unique<CSimMachine>(sim);
        m_pMachine->Plug();
    }

    const SScenario& m_scenario;
    std::wstring m_strFolder;
    std::unique_ptr<CSimMachine> m_pMachine;
    int m_nAttempt = 0;
};

// Milliseconds since the kernel started this process.
double MsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string strStat((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22 (start time in clock ticks), counted after the command name.
    std::istringstream fields(strStat.substr(strStat.rfind(')') + 2));
    std::string strField;
    for (int i = 3; i <= 22 && fields >> strField; ++i) {
    }
    const double msStart = std::stod(strField) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6 - msStart;
}

// The peak resident set of this process, in MiB.
double PeakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.rfind("VmHWM:", 0) == 0)
            return std::stod(strLine.substr(6)) / 1024.0;
    return 0;
}

// Ends the wizard once the title window has been painted.
class CTitleTimer : public QObject {
public:
    explicit CTitleTimer(CMainDlg& dlg) : m_dlg(dlg) { qApp->installEventFilter(this); }
    double m_msTitle = 0;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint && m_msTitle == 0 && CSplashDlg::s_pSplash != nullptr &&
            pObject == QtWidgetFromHandle(CSplashDlg::s_pSplash->GetSafeHwnd())) {
            // Measured once this paint is done.
            QTimer::singleShot(0, this, [this] {
                m_msTitle = MsSinceProcessStart();
                m_dlg.EndDialog(FW_IDCANCEL);
            });
        }
        return false;
    }

private:
    CMainDlg& m_dlg;
};

int Usage()
{
    std::fprintf(stderr, "usage: quelt-demo [--scenario NAME] [--walkthrough FOLDER] [--time-title]\nscenarios:");
    for (const SScenario& s : SCENARIOS)
        std::fprintf(stderr, " %s", s.pszName);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const SScenario* pScenario = &SCENARIOS[0];
    QString strWalkthrough;
    bool bTimeTitle = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scenario") == 0 && i + 1 < argc) {
            pScenario = nullptr;
            for (const SScenario& s : SCENARIOS)
                if (std::strcmp(s.pszName, argv[i + 1]) == 0)
                    pScenario = &s;
            if (pScenario == nullptr)
                return Usage();
            ++i;
        } else if (std::strcmp(argv[i], "--time-title") == 0) {
            bTimeTitle = true;
        } else if (std::strcmp(argv[i], "--walkthrough") == 0 && i + 1 < argc) {
            strWalkthrough = QString::fromLocal8Bit(argv[++i]);
        } else {
            return Usage();
        }
    }

    CQtSession session(argc, argv);
    theApp.m_wLangBase = ChooseLangBase(GetUserUiLanguage());
    // Long enough in a walkthrough for the progress pop-up to settle and be
    // pictured.
    SetTransferSettleTime(strWalkthrough.isEmpty() ? std::chrono::milliseconds(2000)
                                                   : std::chrono::milliseconds(1000));

    QTemporaryDir dirPackage;
    const std::vector<std::uint8_t> arrPackage = MakePackage();
    if (pScenario->bPackage) {
        std::ofstream file(QDir(dirPackage.path()).filePath("KORVI_Ver1.20.bin").toStdString(), std::ios::binary);
        file.write(reinterpret_cast<const char*>(arrPackage.data()), static_cast<std::streamsize>(arrPackage.size()));
    }
    CDemoOps ops(*pScenario, WidenUtf8((dirPackage.path() + "/").toStdString()));

    int nResult = 0;
    bool bStuck = false;
    QStringList listSaved;
    {
        CMainDlg dlg(nullptr, &ops);
        theApp.m_pMainWnd = &dlg;
        std::unique_ptr<CWalkthrough> pWalk;
        if (!strWalkthrough.isEmpty())
            pWalk = std::make_unique<CWalkthrough>(dlg, strWalkthrough);
        std::unique_ptr<CTitleTimer> pTitleTimer;
        if (bTimeTitle)
            pTitleTimer = std::make_unique<CTitleTimer>(dlg);
        nResult = dlg.DoModal();
        if (pTitleTimer) {
            std::printf("process start to painted title: %.0f ms\n", pTitleTimer->m_msTitle);
            return pTitleTimer->m_msTitle > 0 ? 0 : 1;
        }
        theApp.m_pMainWnd = nullptr;
        if (pWalk) {
            listSaved = pWalk->Saved();
            bStuck = pWalk->Stuck();
        }
    }

    std::printf("scenario %s: the wizard ended with %s\n", pScenario->pszName,
                nResult == FW_IDOK ? "OK" : nResult == FW_IDCANCEL ? "Cancel" : "an error");
    if (CSimMachine* pMachine = ops.Machine(); pMachine && pMachine->ByteCount() > 2) {
        // The machine's record holds the version query first.
        const std::vector<std::uint8_t> arrReceived = pMachine->Bytes();
        const bool bIntact = arrReceived.size() >= arrPackage.size() &&
                             arrReceived.size() <= arrPackage.size() + 2 &&
                             std::equal(arrPackage.begin(), arrPackage.end(), arrReceived.end() - static_cast<std::ptrdiff_t>(arrPackage.size()));
        std::printf("the machine received %zu bytes; the package %s\n", arrReceived.size(),
                    bIntact ? "arrived intact" : "did not arrive whole");
    }
    for (const QString& strFile : listSaved)
        std::printf("picture: %s\n", qPrintable(strFile));
    if (!strWalkthrough.isEmpty())
        std::printf("peak memory: %.1f MiB\n", PeakMemoryMiB());
    return bStuck ? 1 : 0;
}
