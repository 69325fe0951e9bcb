// The wizard's windows for real, on Qt's offscreen platform: the title
// window's closing rule, the main window's keys and buttons, the pop-ups,
// and whole runs against the simulated machine. Pictures of the screens go
// to pictures/ beside the test program (or $QUELT_TEST_PICTURES).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/QueltApp.h"
#include "resources/ImageIds.h"
#include "resources/ResourceIds.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempDir.h"
#include "ui/DialogTemplates.h"
#include "ui/MainDlg.h"
#include "ui/PopupDlg.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/qt/QtBackend.h"
#include "ui/WizardMessages.h"
#include "update/FirmwareFile.h"
#include "update/Transfer.h"

namespace {

class CQtEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        CAppState::Get().m_wLangBase = 0x0900;
        m_pSession = std::make_unique<CQtSession>(m_argc, m_argv);
    }
    void TearDown() override { m_pSession.reset(); }

private:
    int m_argc = 1;
    char m_szName[16] = "test_ui_gui";
    char* m_argv[2] = {m_szName, nullptr};
    std::unique_ptr<CQtSession> m_pSession;
};
const testing::Environment* const g_pQt = testing::AddGlobalTestEnvironment(new CQtEnvironment);

QWidget* Widget(FW_HWND hWnd) { return QtWidgetFromHandle(hWnd); }

void PostKey(QWidget* pWidget, int nKey, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QApplication::postEvent(pWidget, new QKeyEvent(QEvent::KeyPress, nKey, mods));
    QApplication::postEvent(pWidget, new QKeyEvent(QEvent::KeyRelease, nKey, mods));
}

void SavePicture(const QString& strName, FW_HWND hWnd)
{
    if (hWnd == 0)
        return;
    // Test artefacts: beside the test program unless told otherwise.
    const char* pszDir = std::getenv("QUELT_TEST_PICTURES");
    QDir dir(pszDir != nullptr ? QString::fromLocal8Bit(pszDir)
                               : QCoreApplication::applicationDirPath() + "/pictures");
    const auto* pInfo = testing::UnitTest::GetInstance()->current_test_info();
    const QString strSub = QString("%1.%2").arg(pInfo->test_suite_name(), pInfo->name()).replace('/', '_');
    dir.mkpath(strSub);
    QtGrabWithOwned(hWnd).save(dir.filePath(strSub + "/" + strName + ".png"));
}

// A window that owns the title window and counts what it posts.
class CSplashOwner : public CFwDialog {
public:
    CSplashOwner() : CFwDialog(FindDialogTemplate(IDD_QUELT_DIALOG)) {}
    int m_nDone = 0;
    FW_WPARAM m_wLast = 99;
    FW_LPARAM m_lLast = 99;

protected:
    FW_LPARAM OnMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) override
    {
        if (nMsg == WM_APP_SPLASH_DONE) {
            ++m_nDone;
            m_wLast = wParam;
            m_lLast = lParam;
        }
        return 0;
    }
};

class TitleWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.Create(nullptr));
        CSplashDlg::ShowSplash(IMG_TITLE, &m_owner);
        ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
        m_pWidget = Widget(CSplashDlg::s_pSplash->GetSafeHwnd());
        ASSERT_NE(m_pWidget, nullptr);
        EXPECT_TRUE(m_pWidget->isVisible());
        EXPECT_EQ(m_pWidget->size(), QSize(693, 474));
    }
    void TearDown() override
    {
        if (CSplashDlg::s_pSplash != nullptr)
            CSplashDlg::s_pSplash->DestroyWindow();
    }

    CSplashOwner m_owner;
    QWidget* m_pWidget = nullptr;
};

struct PRESS_CASE {
    const char* pszName;
    std::function<void(QWidget*)> fnPress;
};
void PrintTo(const PRESS_CASE& c, std::ostream* os) { *os << c.pszName; }

class TitleWindowPress : public TitleWindow, public testing::WithParamInterface<PRESS_CASE> {};

TEST_P(TitleWindowPress, ClosesAtOnceAndTellsItsOwnerOnce)
{
    QTest::qWait(300);
    EXPECT_NE(CSplashDlg::s_pSplash, nullptr);
    GetParam().fnPress(m_pWidget);
    QTest::qWait(50);
    EXPECT_EQ(CSplashDlg::s_pSplash, nullptr);
    EXPECT_EQ(m_owner.m_nDone, 1);
    EXPECT_EQ(m_owner.m_wLast, 0u);
    EXPECT_EQ(m_owner.m_lLast, 0);
}

void Click(QWidget* pWidget, Qt::MouseButton button) { QTest::mouseClick(pWidget, button); }

INSTANTIATE_TEST_SUITE_P(
    Splash, TitleWindowPress,
    testing::Values(PRESS_CASE{"Key", [](QWidget* w) { QTest::keyClick(w, Qt::Key_A); }},
                    PRESS_CASE{"Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
                    PRESS_CASE{"AltKey", [](QWidget* w) { QTest::keyClick(w, Qt::Key_F, Qt::AltModifier); }},
                    PRESS_CASE{"LeftButton", [](QWidget* w) { Click(w, Qt::LeftButton); }},
                    PRESS_CASE{"RightButton", [](QWidget* w) { Click(w, Qt::RightButton); }},
                    PRESS_CASE{"MiddleButton", [](QWidget* w) { Click(w, Qt::MiddleButton); }},
                    PRESS_CASE{"FrameButton",
                               [](QWidget* w) {
                                   QMouseEvent ev(QEvent::NonClientAreaMouseButtonPress, QPointF(1, 1),
                                                  w->mapToGlobal(QPointF(1, 1)), Qt::LeftButton, Qt::LeftButton,
                                                  Qt::NoModifier);
                                   QApplication::sendEvent(w, &ev);
                               }}),
    [](const testing::TestParamInfo<PRESS_CASE>& p) { return std::string(p.param.pszName); });

TEST_F(TitleWindow, ClosesAfterThreeSecondsOnce)
{
    SavePicture("title", m_owner.GetSafeHwnd());
    QTest::qWait(2600);
    EXPECT_NE(CSplashDlg::s_pSplash, nullptr);
    EXPECT_EQ(m_owner.m_nDone, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return CSplashDlg::s_pSplash == nullptr; }, 1500));
    QTest::qWait(3500);  // nothing follows
    EXPECT_EQ(m_owner.m_nDone, 1);
}

TEST_F(TitleWindow, MovesReleasesAndSecondShowsChangeNothing)
{
    QTest::mouseMove(m_pWidget, QPoint(10, 10));
    QKeyEvent evRelease(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(m_pWidget, &evRelease);
    QMouseEvent evUp(QEvent::MouseButtonRelease, QPointF(5, 5), m_pWidget->mapToGlobal(QPointF(5, 5)),
                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_pWidget, &evUp);
    CSplashDlg* pFirst = CSplashDlg::s_pSplash;
    CSplashDlg::ShowSplash(IMG_TITLE, &m_owner);
    QTest::qWait(100);
    EXPECT_EQ(CSplashDlg::s_pSplash, pFirst);
    EXPECT_EQ(m_owner.m_nDone, 0);

    // Two quick clicks: the second one lands on the owner.
    QTest::mouseClick(m_pWidget, Qt::LeftButton);
    QTest::mouseClick(Widget(m_owner.GetSafeHwnd()), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(m_owner.m_nDone, 1);

    // A new title window can follow.
    CSplashDlg::ShowSplash(IMG_TITLE, &m_owner);
    ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
    QTest::keyClick(Widget(CSplashDlg::s_pSplash->GetSafeHwnd()), Qt::Key_Space);
    QTest::qWait(50);
    EXPECT_EQ(m_owner.m_nDone, 2);
}

TEST(TitleWindowAbsent, NoPictureNoWindowNoMessage)
{
    CSplashOwner owner;
    ASSERT_TRUE(owner.Create(nullptr));
    CSplashDlg::ShowSplash(6, &owner);  // no such picture in any block
    EXPECT_EQ(CSplashDlg::s_pSplash, nullptr);
    QTest::qWait(3300);
    EXPECT_EQ(owner.m_nDone, 0);
    EXPECT_EQ(QtVisibleTopLevels().size(), 1);
}

// The main window with its operations scripted.
class CScriptedOps : public CWizardOps {
public:
    int m_nChecks = 0;
    std::vector<const POPUP_INFO*> m_listPopups;
    int FindFirmware() override { return 1; }
    int CheckVersion(int* pnError) override
    {
        ++m_nChecks;
        *pnError = 0;
        return 0;
    }
    int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER) override
    {
        m_listPopups.push_back(&info);
        return FW_IDOK;
    }
};

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        theApp.m_pMainWnd = &m_dlg;
        ASSERT_TRUE(m_dlg.Create(nullptr));
        m_pWidget = Widget(m_dlg.GetSafeHwnd());
        ASSERT_NE(m_pWidget, nullptr);
        ASSERT_NE(CSplashDlg::s_pSplash, nullptr);
    }
    void TearDown() override
    {
        if (CSplashDlg::s_pSplash != nullptr)
            CSplashDlg::s_pSplash->DestroyWindow();
        theApp.m_pMainWnd = nullptr;
    }
    void EndTitle()
    {
        QTest::keyClick(Widget(CSplashDlg::s_pSplash->GetSafeHwnd()), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_dlg.m_nStep == STEP_CONNECT; }, 1000));
    }
    void GoTo(int nStep)
    {
        m_dlg.m_nStep = nStep;
        m_dlg.ShowStep(nStep - 1);
        QTest::qWait(20);
    }
    QPushButton* Button(unsigned nId) { return qobject_cast<QPushButton*>(Widget(m_dlg.GetDlgItem(nId))); }

    CScriptedOps m_ops;
    CMainDlg m_dlg{nullptr, &m_ops};
    QWidget* m_pWidget = nullptr;
};

TEST_F(MainWindow, TitleStepTakesNoKeysAndNoButtons)
{
    for (unsigned nId : std::initializer_list<unsigned>{IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON3}) {
        ASSERT_NE(Button(nId), nullptr);
        EXPECT_TRUE(Button(nId)->isVisible());
        EXPECT_FALSE(Button(nId)->isEnabled());
    }
    QTest::keyClick(m_pWidget, Qt::Key_Return);
    QTest::keyClick(m_pWidget, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(m_dlg.m_nStep, STEP_TITLE);
    EXPECT_FALSE(m_dlg.IsEnded());
    EXPECT_NE(CSplashDlg::s_pSplash, nullptr);
    EndTitle();
    EXPECT_NE(m_dlg.GetBackground(), nullptr);
}

class MainWindowEscape : public MainWindow, public testing::WithParamInterface<int> {};

TEST_P(MainWindowEscape, ChangesNothing)
{
    EndTitle();
    GoTo(GetParam());
    QTest::keyClick(m_pWidget, Qt::Key_Escape);
    QTest::keyClick(Button(m_dlg.GetDefID()), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(m_dlg.m_nStep, GetParam());
    EXPECT_FALSE(m_dlg.IsEnded());
    EXPECT_EQ(m_ops.m_nChecks, 0);
    EXPECT_TRUE(m_ops.m_listPopups.empty());
}

INSTANTIATE_TEST_SUITE_P(Main, MainWindowEscape, testing::Range(STEP_CONNECT, STEP_COUNT + 1));

struct ENTER_CASE {
    int nStep;
    int nStepAfter;
    int nEnd;
    const POPUP_INFO* pPopup;
};
void PrintTo(const ENTER_CASE& c, std::ostream* os) { *os << "step" << c.nStep; }

class MainWindowEnter : public MainWindow, public testing::WithParamInterface<ENTER_CASE> {};

TEST_P(MainWindowEnter, PressesTheDefaultButton)
{
    const ENTER_CASE& c = GetParam();
    EndTitle();
    GoTo(c.nStep);
    SavePicture("before", m_dlg.GetSafeHwnd());
    QTest::keyClick(m_pWidget, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(m_dlg.m_nStep, c.nStepAfter);
    EXPECT_EQ(m_dlg.GetResult(), c.nEnd);
    if (c.pPopup != nullptr) {
        EXPECT_EQ(m_ops.m_listPopups, std::vector<const POPUP_INFO*>{c.pPopup});
    }
}

// Step 3's default is OK on the right (1002): CANCEL (1003) would end the
// wizard, 1001 would too.
INSTANTIATE_TEST_SUITE_P(Main, MainWindowEnter,
                         testing::Values(ENTER_CASE{STEP_CONNECT, STEP_CONFIRM, -1, nullptr},
                                         ENTER_CASE{STEP_CONFIRM, STEP_SEND, -1, &POPUP_POWER_OFF},
                                         ENTER_CASE{STEP_SEND, STEP_WAIT_LED, -1, &POPUP_SENDING},
                                         ENTER_CASE{STEP_WAIT_LED, STEP_UPDATED, -1, nullptr},
                                         ENTER_CASE{STEP_UPDATED, STEP_UPDATED, FW_IDOK, nullptr},
                                         ENTER_CASE{STEP_CONTACT_SUPPORT, STEP_CONTACT_SUPPORT, FW_IDOK, nullptr}));

TEST_F(MainWindow, ButtonsFollowTheLayoutRule)
{
    EndTitle();
    QTest::qWait(20);
    EXPECT_TRUE(Button(IDC_BUTTON1)->isVisible() && Button(IDC_BUTTON1)->isEnabled());
    EXPECT_TRUE(Button(IDC_BUTTON1)->isDefault());
    for (unsigned nId : std::initializer_list<unsigned>{IDC_BUTTON2, IDC_BUTTON3})
        EXPECT_FALSE(Button(nId)->isVisible() || Button(nId)->isEnabled()) << nId;
    EXPECT_EQ(m_dlg.GetButton(IDC_BUTTON1).GetImage() != nullptr, true);

    GoTo(STEP_CONFIRM);
    SavePicture("confirm", m_dlg.GetSafeHwnd());
    EXPECT_FALSE(Button(IDC_BUTTON1)->isVisible() || Button(IDC_BUTTON1)->isEnabled());
    for (unsigned nId : std::initializer_list<unsigned>{IDC_BUTTON2, IDC_BUTTON3})
        EXPECT_TRUE(Button(nId)->isVisible() && Button(nId)->isEnabled()) << nId;
    EXPECT_TRUE(Button(IDC_BUTTON2)->isDefault());
    EXPECT_FALSE(Button(IDC_BUTTON1)->isDefault());
    EXPECT_EQ(m_dlg.GetDefID(), static_cast<unsigned>(IDC_BUTTON2));
    // OK on the right, CANCEL on the left.
    EXPECT_GT(Button(IDC_BUTTON2)->x(), Button(IDC_BUTTON3)->x());

    // The face is drawn over the step's picture; its corners let the
    // picture show.
    const QImage image = QtGrabWithOwned(m_dlg.GetSafeHwnd());
    const QRect rc = Button(IDC_BUTTON2)->geometry();
    const QColor colFace = image.pixelColor(rc.left() + rc.width() / 10, rc.center().y());
    const QColor colCorner = image.pixelColor(rc.left() + 1, rc.top() + 1);
    EXPECT_GT(colFace.blue(), colFace.red() + 60) << colFace.name().toStdString();
    EXPECT_GT(colCorner.red(), 200) << colCorner.name().toStdString();

    // A click on the left button is CANCEL here.
    QTest::mouseClick(Button(IDC_BUTTON3), Qt::LeftButton);
    EXPECT_EQ(m_dlg.GetResult(), FW_IDCANCEL);
}

// Pop-ups run modally over the main window.
class PopupWindow : public testing::Test {
protected:
    void SetUp() override
    {
        theApp.m_pMainWnd = &m_owner;
        ASSERT_TRUE(m_owner.Create(nullptr));
        if (CSplashDlg::s_pSplash != nullptr)
            CSplashDlg::s_pSplash->DestroyWindow();
    }
    void TearDown() override { theApp.m_pMainWnd = nullptr; }
    // Runs fn from the pop-up's modal loop once it shows.
    void WhenShown(std::function<void(FW_HWND)> fn)
    {
        QTimer::singleShot(50, [fn] {
            if (!QTest::qWaitFor([] { return QtVisibleTopLevels().size() >= 2; }, 2000))
                ADD_FAILURE() << "the pop-up did not show";
            fn(QtVisibleTopLevels().back());
        });
    }

    CSplashOwner m_owner;
};

TEST_F(PopupWindow, MessagePopupEndsOnEnterNotOnEscape)
{
    CPopupDlg dlg(POPUP_CONN_ERROR);
    bool bOwnerDisabled = false;
    bool bStillUpAfterEscape = false;
    WhenShown([&](FW_HWND hPopup) {
        bOwnerDisabled = !Widget(m_owner.GetSafeHwnd())->isEnabled();
        SavePicture("conn-error", m_owner.GetSafeHwnd());
        QTest::keyClick(Widget(hPopup), Qt::Key_Escape);
        QTest::qWait(20);
        bStillUpAfterEscape = !dlg.IsEnded();
        PostKey(Widget(hPopup), Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
    EXPECT_TRUE(bOwnerDisabled);
    EXPECT_TRUE(bStillUpAfterEscape);
    EXPECT_TRUE(Widget(m_owner.GetSafeHwnd())->isEnabled());
}

TEST_F(PopupWindow, ButtonWithoutFaceStillEndsIt)
{
    const std::uint32_t arrFrames[4] = {IMG_POP_LATEST, 0, 0, 0};
    CPopupDlg dlg(IDD_POPUP, IMG_POPUP_BACKGROUND, arrFrames, 0, nullptr);
    WhenShown([&](FW_HWND hPopup) {
        QTest::mouseClick(Widget(FwGetBackend()->GetDlgItem(hPopup, IDC_BUTTON1)), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
}

std::atomic<bool> g_bRelease{false};
std::atomic<int> g_nWorkerResult{1};
int HeldWorker(CAppState&)
{
    while (!g_bRelease)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return g_nWorkerResult;
}

class ProgressPopup : public PopupWindow, public testing::WithParamInterface<int> {};

TEST_P(ProgressPopup, EndsWithItsWorkersResultOnly)
{
    g_bRelease = false;
    g_nWorkerResult = GetParam();
    CPopupDlg dlg(POPUP_SENDING, &HeldWorker);
    bool bUpBeforeRelease = false;
    WhenShown([&](FW_HWND hPopup) {
        SavePicture("sending", m_owner.GetSafeHwnd());
        QWidget* pWidget = Widget(hPopup);
        QTest::keyClick(pWidget, Qt::Key_Return);
        QTest::keyClick(pWidget, Qt::Key_Escape);
        pWidget->close();  // the window system's close request
        Widget(m_owner.GetSafeHwnd())->close();  // the disabled owner takes none
        QTest::qWait(100);
        bUpBeforeRelease = !dlg.IsEnded() && pWidget->isVisible() && !m_owner.IsEnded();
        g_bRelease = true;
    });
    EXPECT_EQ(dlg.DoModal(), GetParam() != 0 ? FW_IDOK : FW_IDCANCEL);
    EXPECT_TRUE(bUpBeforeRelease);
}

INSTANTIATE_TEST_SUITE_P(Popup, ProgressPopup, testing::Values(1, 0));

TEST_F(PopupWindow, WorkerDoneBeforeTheWindowShows)
{
    g_bRelease = true;
    g_nWorkerResult = 1;
    CPopupDlg dlg(POPUP_SENDING, &HeldWorker);
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
}

TEST_F(PopupWindow, SeveralFramesChangeOnceASecond)
{
    const std::uint32_t arrFrames[4] = {IMG_POP_LATEST, IMG_POP_CONN_ERROR, IMG_POP_FAILED, 0};
    CPopupDlg dlg(IDD_POPUP, IMG_POPUP_BACKGROUND, arrFrames, IMG_BTN_OK, nullptr);
    std::vector<int> listFrames;
    WhenShown([&](FW_HWND hPopup) {
        listFrames.push_back(dlg.GetFrameIndex());
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(1050);
            listFrames.push_back(dlg.GetFrameIndex());
        }
        PostKey(Widget(hPopup), Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), FW_IDOK);
    EXPECT_EQ(listFrames, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(dlg.GetTimerId(), 0u);
}

// Whole runs: the real wizard, its pop-ups and the update logic against a
// simulated machine, pressed through like a user would.
class CAutoPilot : public QObject {
public:
    explicit CAutoPilot(CMainDlg& dlg) : m_dlg(dlg)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(40);
    }
    std::vector<std::string> m_listScreens;  // each screen once per appearance
    bool m_bTimedOut = false;

private:
    std::string Name(FW_HWND hTop) const
    {
        CFwWnd* pWnd = FwGetBackend()->FromHandle(hTop);
        if (dynamic_cast<CSplashDlg*>(pWnd) != nullptr)
            return "title";
        if (auto* pPopup = dynamic_cast<CPopupDlg*>(pWnd))
            return "popup" + std::to_string(pPopup->GetFirstFrameId());
        if (pWnd == &m_dlg && m_dlg.GetBackground() != nullptr)
            return "step" + std::to_string(m_dlg.m_nStep);
        return {};
    }
    void Tick()
    {
        if (++m_nTicks > 1500) {
            m_bTimedOut = true;
            m_dlg.EndDialog(FW_IDCANCEL);
            return;
        }
        const QList<FW_HWND> listTop = QtVisibleTopLevels();
        if (listTop.isEmpty())
            return;
        const std::string strName = Name(listTop.back());
        if (strName != m_strLast) {
            m_strLast = strName;
            ++m_nGeneration;
            m_nStable = 0;
            m_bPressed = false;
            if (!strName.empty()) {
                m_listScreens.push_back(strName);
                SavePicture(QString("%1-%2").arg(m_listScreens.size(), 2, 10, QChar('0')).arg(strName.c_str()),
                            m_dlg.GetSafeHwnd());
            }
            return;
        }
        if (strName.empty() || m_bPressed || ++m_nStable < 3)
            return;
        m_bPressed = true;
        if (std::count(m_listScreens.begin(), m_listScreens.end(), strName) >= 3) {
            m_dlg.EndDialog(FW_IDCANCEL);  // it goes round: enough seen
            return;
        }
        if (strName == "popup" + std::to_string(IMG_POP_SENDING))
            return;
        PostKey(QtWidgetFromHandle(listTop.back()), strName == "title" ? Qt::Key_Space : Qt::Key_Return);
        // A screen that stays (a failed check) is pressed again.
        QTimer::singleShot(400, this, [this, n = m_nGeneration] {
            if (n == m_nGeneration) {
                m_bPressed = false;
                m_listScreens.push_back(m_strLast);
            }
        });
    }

    CMainDlg& m_dlg;
    QTimer m_timer;
    std::string m_strLast;
    int m_nGeneration = 0;
    int m_nStable = 0;
    int m_nTicks = 0;
    bool m_bPressed = false;
};

class CPackageOps : public CWizardOps {
public:
    explicit CPackageOps(std::wstring strFolder) : m_strFolder(std::move(strFolder)) {}
    int FindFirmware() override { return FindFirmwareFileIn(m_strFolder.c_str(), CAppState::Get()); }

private:
    std::wstring m_strFolder;
};

class WizardRun : public testing::Test {
protected:
    void SetUp() override
    {
        SetTransferSettleTime(std::chrono::milliseconds(100));
        for (std::size_t i = 0; i < 20000; ++i)
            m_strPackage.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
        m_dir.WriteFile("KORVI_Ver1.20.bin", m_strPackage);
    }
    void TearDown() override { SetTransferSettleTime(TRANSFER_SETTLE_TIME); }
    int Run()
    {
        CPackageOps ops(m_dir.FolderText());
        CMainDlg dlg(nullptr, &ops);
        theApp.m_pMainWnd = &dlg;
        CAutoPilot pilot(dlg);
        const int nResult = dlg.DoModal();
        theApp.m_pMainWnd = nullptr;
        m_listScreens = pilot.m_listScreens;
        m_nLastStep = dlg.m_nStep;
        EXPECT_FALSE(pilot.m_bTimedOut);
        return nResult;
    }
    bool Saw(const std::string& strName) const
    {
        return std::find(m_listScreens.begin(), m_listScreens.end(), strName) != m_listScreens.end();
    }

    CTempDir m_dir;
    std::string m_strPackage;
    std::vector<std::string> m_listScreens;
    int m_nLastStep = 0;
};

TEST_F(WizardRun, UpdateEndsOnTheSuccessScreenWithThePackageOnTheMachine)
{
    SSimScenario sim;
    sim.strReply = "KORVI V1.10 S";
    CSimMachine machine(sim);
    machine.Plug();
    EXPECT_EQ(Run(), FW_IDOK);
    EXPECT_EQ(m_nLastStep, STEP_UPDATED);
    for (const char* psz : {"title", "step2", "step3", "popup13", "step4", "step5", "step6"})
        EXPECT_TRUE(Saw(psz)) << psz;
    const std::vector<std::uint8_t> arrBytes = machine.Bytes();
    EXPECT_EQ(std::string(arrBytes.begin(), arrBytes.end()), "FG" + m_strPackage);
}

TEST_F(WizardRun, FailedCheckShowsTheConnectionErrorAndStays)
{
    // No machine plugged.
    EXPECT_EQ(Run(), FW_IDCANCEL);
    EXPECT_EQ(m_nLastStep, STEP_CONNECT);
    EXPECT_TRUE(Saw("popup" + std::to_string(IMG_POP_CONN_ERROR)));
    EXPECT_FALSE(Saw("step3"));
}

TEST_F(WizardRun, TwoFailedTransfersEndOnContactSupport)
{
    // The machine breaks off after 4 KiB and takes no new connection; the
    // package is larger than the channel buffers, so the writer sees it.
    m_strPackage.assign(std::size_t{1} << 20, 'x');
    m_dir.WriteFile("KORVI_Ver1.20.bin", m_strPackage);
    SSimScenario sim;
    sim.strReply = "KORVI V1.10 S";
    sim.nStopAfterBytes = 4096;
    sim.bKeepBytes = false;
    CSimMachine machine(sim);
    machine.Plug();
    EXPECT_EQ(Run(), FW_IDOK);
    EXPECT_EQ(m_nLastStep, STEP_CONTACT_SUPPORT);
    EXPECT_EQ(std::count(m_listScreens.begin(), m_listScreens.end(), "popup" + std::to_string(IMG_POP_FAILED)), 1);
    EXPECT_TRUE(Saw("step7"));
    EXPECT_FALSE(Saw("step5"));
}

}  // namespace
