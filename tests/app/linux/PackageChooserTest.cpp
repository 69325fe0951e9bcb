// The Linux file chooser for the package, on Qt's offscreen platform: the
// real main window, title window and chooser, with the package source the
// program gives its wizard. The "program's folder" is a temporary folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <cwchar>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/PackageSource.h"
#include "update/FirmwareFile.h"
#include "app/QueltApp.h"
#include "tests/support/TempDir.h"
#include "ui/MainDlg.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/FwProbe.h"
#include "ui/fw/qt/QtBackend.h"

namespace {

class CQtEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        CAppState::Get().m_wLangBase = 0x0900;
        // The widget chooser on every platform plug-in, so the test can
        // reach into it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        m_pSession = std::make_unique<CQtSession>(m_argc, m_argv);
    }
    void TearDown() override { m_pSession.reset(); }

private:
    int m_argc = 1;
    char m_szName[24] = "test_app_chooser";
    char* m_argv[2] = {m_szName, nullptr};
    std::unique_ptr<CQtSession> m_pSession;
};
const testing::Environment* const g_pQt = testing::AddGlobalTestEnvironment(new CQtEnvironment);

// What the user does in one chooser: pick a file of the package folder,
// or cancel (null).
using PICK = const char*;
constexpr PICK CANCEL = nullptr;

// What a refused pick's message says, and whether the user ends there
// (else chooses again).
enum class EWhy { Name, Length, Size };
struct REFUSAL {
    EWhy eWhy;
    bool bEnd;
};

struct CHOOSER_CASE {
    const char* pszName;
    std::vector<const char*> listBeside;  // files beside the program
    const char* pszNamed;                 // named on the command line (in the package folder), or null
    std::vector<PICK> listPicks;          // one per chooser, in order
    bool bConnect;                        // the wizard goes on to the connect screen
    const wchar_t* pszFile;               // the package taken (in the package folder), or null
    const wchar_t* pszVersion;
    std::vector<REFUSAL> listRefusals = {};  // one per refused pick, in order
};
void PrintTo(const CHOOSER_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

// A folder whose path with the package name exceeds the state's 259
// characters.
const std::string LONG_NAMED = std::string(150, 'a') + "/" + std::string(150, 'b') + "/KORVI_Ver1.20.bin";

const CHOOSER_CASE CASES[] = {
    {"PackageBesideTheProgramNeedsNoChooser", {"KORVI_Ver1.20.bin"}, nullptr, {}, true, nullptr, L"V1.20"},
    {"PickingAPackageGoesOnToConnect", {}, nullptr, {"KORVI_Ver1.30.bin"}, true, L"KORVI_Ver1.30.bin", L"V1.30"},
    {"CancellingEndsTheProgram", {}, nullptr, {CANCEL}, false, nullptr, nullptr},
    {"ARefusedPickAsksAgain",
     {},
     nullptr,
     {"notes.bin", "KORVI_Ver1.30.bin"},
     true,
     L"KORVI_Ver1.30.bin",
     L"V1.30",
     {{EWhy::Name, false}}},
    {"ARefusedPickThenCancelEnds", {}, nullptr, {"notes.bin", CANCEL}, false, nullptr, nullptr, {{EWhy::Name, false}}},
    {"ARefusedPickCanEnd", {}, nullptr, {"notes.bin"}, false, nullptr, nullptr, {{EWhy::Name, true}}},
    {"APickTooLongForTheStateSaysSoAndCanEnd",
     {},
     nullptr,
     {LONG_NAMED.c_str()},
     false,
     nullptr,
     nullptr,
     {{EWhy::Length, true}}},
    {"APickTooLongThenAPackage",
     {},
     nullptr,
     {LONG_NAMED.c_str(), "KORVI_Ver1.30.bin"},
     true,
     L"KORVI_Ver1.30.bin",
     L"V1.30",
     {{EWhy::Length, false}}},
    {"TwoFilesBesideAreNoPackageSoItAsks",
     {"KORVI_Ver1.20.bin", "old.bin"},
     nullptr,
     {"KORVI_Ver1.30.bin"},
     true,
     L"KORVI_Ver1.30.bin",
     L"V1.30"},
    {"APickOverTheSizeLimitSaysSoAndCanEnd",
     {},
     nullptr,
     {"KORVI_Ver1.50.bin"},
     false,
     nullptr,
     nullptr,
     {{EWhy::Size, true}}},
    {"APickOverTheSizeLimitThenAPackage",
     {},
     nullptr,
     {"KORVI_Ver1.50.bin", "KORVI_Ver1.30.bin"},
     true,
     L"KORVI_Ver1.30.bin",
     L"V1.30",
     {{EWhy::Size, false}}},
    {"ANamedPackageNeedsNoChooser", {}, "KORVI_Ver1.30.bin", {}, true, L"KORVI_Ver1.30.bin", L"V1.30"},
    {"ARefusedNamedPackageEndsWithoutAChooser", {"KORVI_Ver1.20.bin"}, "notes.bin", {}, false, nullptr, nullptr},
    {"ANamedPackageTooLongForTheStateEnds", {}, LONG_NAMED.c_str(), {}, false, nullptr, nullptr},
};

class PackageChooser : public testing::TestWithParam<CHOOSER_CASE> {
protected:
    void SetUp() override
    {
        // The state keeps what earlier runs wrote; start each case empty.
        CAppState& state = CAppState::Get();
        std::wmemset(state.m_szFirmwareFile, L'\0', std::size(state.m_szFirmwareFile));
        std::wmemset(state.m_szFirmwareVer, L'\0', std::size(state.m_szFirmwareVer));
        for (const std::string& strName : {std::string("KORVI_Ver1.30.bin"), std::string("notes.bin"), LONG_NAMED})
            m_dirPackages.WriteFile(strName, "package");
        // One byte over the largest package taken (sparse: nothing is
        // written).
        std::filesystem::resize_file(m_dirPackages.WriteFile("KORVI_Ver1.50.bin"), CB_PACKAGE_MAX + 1);
    }

    CTempDir m_dirProgram;
    CTempDir m_dirPackages;
};

QMessageBox* ShownMessage()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (auto* pBox = qobject_cast<QMessageBox*>(pWidget); pBox != nullptr && pBox->isVisible())
            return pBox;
    return nullptr;
}

QFileDialog* ShownChooser()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (auto* pDlg = qobject_cast<QFileDialog*>(pWidget); pDlg != nullptr && pDlg->isVisible())
            return pDlg;
    return nullptr;
}

TEST_P(PackageChooser, Run)
{
    const CHOOSER_CASE& c = GetParam();
    for (const char* pszName : c.listBeside)
        m_dirProgram.WriteFile(pszName, "package");
    const std::wstring strPackages = m_dirPackages.FolderText();
    const std::wstring strNamed = c.pszNamed != nullptr
                                      ? strPackages + std::wstring(c.pszNamed, c.pszNamed + std::strlen(c.pszNamed))
                                      : std::wstring();
    CPackageSource source(c.pszNamed != nullptr, strNamed, m_dirProgram.FolderText());
    CMainDlg dlg(nullptr, &source);
    theApp.m_pMainWnd = &dlg;

    std::size_t nChoosers = 0;
    bool bTitlePressed = false;
    bool bConnect = false;
    bool bTimedOut = false;
    std::vector<QStringList> listFilters;
    std::vector<QString> listStartDirs;
    std::vector<QString> listMessages;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The chooser answered last: a key press closes it a little later, and
    // until then it is the same pick, not a new chooser.
    QPointer<QFileDialog> pAnswered;
    CFwTicker ticker(30, [&] {
        if (std::chrono::steady_clock::now() > tEnd) {
            bTimedOut = true;
            if (QFileDialog* pDlg = ShownChooser())
                pDlg->reject();
            dlg.EndDialog(FW_IDCANCEL);
            return;
        }
        if (CSplashDlg::s_pSplash != nullptr) {
            if (!bTitlePressed)
                bTitlePressed = FwProbeKey(CSplashDlg::s_pSplash->GetSafeHwnd(), FW_VK_SPACE);
            return;
        }
        // A chooser that was answered may still show for a tick or two
        // under load: it is the same chooser until it has gone.
        QFileDialog* const pShownChooser = ShownChooser();
        if (pShownChooser == nullptr)
            pAnswered = nullptr;
        else if (pShownChooser == pAnswered)
            return;
        if (QMessageBox* pBox = ShownMessage()) {
            const std::size_t nIndex = listMessages.size();
            listMessages.push_back(pBox->text());
            const bool bEnd = nIndex < c.listRefusals.size() ? c.listRefusals[nIndex].bEnd : true;
            QAbstractButton* pButton = pBox->button(bEnd ? QMessageBox::Close : QMessageBox::Retry);
            if (pButton == nullptr) {
                ADD_FAILURE() << "the message offers no " << (bEnd ? "Close" : "Retry") << " button";
                pBox->reject();
            } else {
                pButton->click();
            }
            return;
        }
        if (QFileDialog* pDlg = pShownChooser) {
            pAnswered = pDlg;
            listFilters.push_back(pDlg->nameFilters());
            listStartDirs.push_back(pDlg->directory().absolutePath());
            const PICK pick = nChoosers < c.listPicks.size() ? c.listPicks[nChoosers] : CANCEL;
            ++nChoosers;
            if (pick == CANCEL) {
                QTest::keyClick(pDlg, Qt::Key_Escape);
            } else {
                // Typed into the name field, as a user does: selectFile()
                // leaves a field that has the keyboard focus as it is, and
                // whether it has it yet depends on how soon the window
                // manager activated the chooser.
                const QString strPick = QDir(QString::fromStdWString(strPackages)).filePath(pick);
                pDlg->selectFile(strPick);
                auto* pName = pDlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (pName == nullptr) {
                    ADD_FAILURE() << "the chooser has no name field";
                    pDlg->reject();
                    return;
                }
                pName->setText(strPick);
                QTest::keyClick(pDlg, Qt::Key_Return);
            }
            return;
        }
        if (dlg.m_nStep == STEP_CONNECT && dlg.GetButton(1001).IsWindowVisible()) {
            bConnect = true;
            dlg.EndDialog(FW_IDOK);
        }
    });
    const int nResult = dlg.DoModal();
    theApp.m_pMainWnd = nullptr;

    ASSERT_FALSE(bTimedOut);
    EXPECT_EQ(nChoosers, c.listPicks.size());
    // Every refused pick says why, in words, and offers to end.
    ASSERT_EQ(listMessages.size(), c.listRefusals.size());
    for (std::size_t i = 0; i < listMessages.size(); ++i) {
        const EWhy eWhy = c.listRefusals[i].eWhy;
        EXPECT_EQ(listMessages[i].contains(QStringLiteral("too long")), eWhy == EWhy::Length)
            << listMessages[i].toStdString();
        // The name rule, by its example.
        EXPECT_EQ(listMessages[i].contains(QStringLiteral("KORVI_Ver1.20.bin")), eWhy == EWhy::Name)
            << listMessages[i].toStdString();
        // The size, not "cannot be read".
        EXPECT_EQ(listMessages[i].contains(QStringLiteral("64 MiB")), eWhy == EWhy::Size)
            << listMessages[i].toStdString();
        EXPECT_FALSE(listMessages[i].contains(QStringLiteral("cannot be read"))) << listMessages[i].toStdString();
    }
    EXPECT_EQ(bConnect, c.bConnect);
    // Without a package the program ends right after the title (or the
    // chooser), with Cancel.
    EXPECT_EQ(nResult, c.bConnect ? FW_IDOK : FW_IDCANCEL);
    EXPECT_EQ(dlg.m_nStep, c.bConnect ? STEP_CONNECT : STEP_TITLE);
    for (std::size_t i = 0; i < listFilters.size(); ++i) {
        EXPECT_EQ(listFilters[i], QStringList{"*.bin"});
        // The first chooser opens in the home folder, a later one in the
        // folder of the refused pick.
        EXPECT_EQ(
            listStartDirs[i],
            i == 0 ? QDir::homePath()
                   : QFileInfo(QDir(QString::fromStdWString(strPackages)).filePath(c.listPicks[i - 1])).absolutePath());
    }
    const CAppState& state = CAppState::Get();
    if (c.bConnect) {
        const std::wstring strFile =
            c.pszFile != nullptr ? strPackages + c.pszFile : m_dirProgram.FolderText() + L"KORVI_Ver1.20.bin";
        EXPECT_EQ(std::wstring(state.m_szFirmwareFile), strFile);
        EXPECT_EQ(std::wstring(state.m_szFirmwareVer), c.pszVersion);
    } else {
        EXPECT_EQ(state.m_szFirmwareFile[0], L'\0');
        EXPECT_EQ(state.m_szFirmwareVer[0], L'\0');
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageChooser, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<CHOOSER_CASE>& param) {
                             return std::string(param.param.pszName);
                         });

}  // namespace
