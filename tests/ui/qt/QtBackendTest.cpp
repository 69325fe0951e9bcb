// What the Qt backend itself does with the keys the window system
// delivers: a key press as the xcb platform makes it from an X event (Qt's
// key, with the X keysym as the native virtual key) reaches the
// framework's filters as the virtual key of Qt's key, and a key the
// backend has no name for as 0, whatever its keysym: X's numbers are no
// virtual keys (Left, 0xFF51, would read as 'Q'). The keyboard itself
// drives the same path in the ui.RealInput cases (WizardGuiTest.cpp).

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ui/fw/FwDialog.h"
#include "ui/fw/FwProbe.h"
#include "ui/fw/FwTemplate.h"
#include "ui/fw/qt/QtBackend.h"

namespace {

class CWindowSystem : public testing::Environment {
public:
    void SetUp() override { m_pSession = std::make_unique<CFwSession>(); }
    void TearDown() override { m_pSession.reset(); }

private:
    std::unique_ptr<CFwSession> m_pSession;
};
const testing::Environment* const g_pEnvironment = testing::AddGlobalTestEnvironment(new CWindowSystem);

constexpr FW_DIALOG_TEMPLATE TEMPLATE{900, 0,        0, 100, 50,    FW_WS_POPUP | FW_WS_VISIBLE | FW_DS_SETFONT,
                                      0,   L"Arial", 8, 400, false, {}};

// Notes every key-down its filter sees.
class CKeyRecordingDlg : public CFwDialog {
public:
    CKeyRecordingDlg() : CFwDialog(&TEMPLATE) {}
    bool PreTranslateMessage(const FW_MSG& msg) override
    {
        if (msg.message == FW_WM_KEYDOWN)
            m_listKeys.push_back(msg.wParam);
        return CFwDialog::PreTranslateMessage(msg);
    }
    std::vector<FW_WPARAM> m_listKeys;
};

struct NATIVE_KEY_CASE {
    const char* pszName;
    int nQtKey;
    quint32 nKeysym;
    FW_WPARAM nVirtualKey;  // what the filters must see
};
void PrintTo(const NATIVE_KEY_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class NativeKey : public testing::TestWithParam<NATIVE_KEY_CASE> {};

TEST_P(NativeKey, ReachesTheFiltersAsItsVirtualKey)
{
    const NATIVE_KEY_CASE& c = GetParam();
    CKeyRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    QWidget* pWidget = QtWidgetFromHandle(dlg.GetSafeHwnd());
    ASSERT_NE(pWidget, nullptr);
    auto* pEvent = new QKeyEvent(QEvent::KeyPress, c.nQtKey, Qt::NoModifier, 0, c.nKeysym, 0);
    pEvent->setTimestamp(QtInputTimeNow());
    QApplication::postEvent(pWidget, pEvent);
    EXPECT_TRUE(FwProbePumpUntil([&dlg] { return !dlg.m_listKeys.empty(); }, 3000));
    EXPECT_EQ(dlg.m_listKeys, std::vector<FW_WPARAM>{c.nVirtualKey});
}

INSTANTIATE_TEST_SUITE_P(Xcb, NativeKey,
                         testing::Values(NATIVE_KEY_CASE{"Left", Qt::Key_Left, 0xFF51, FW_VK_LEFT},
                                         NATIVE_KEY_CASE{"Home", Qt::Key_Home, 0xFF50, FW_VK_HOME},
                                         NATIVE_KEY_CASE{"PageDown", Qt::Key_PageDown, 0xFF56, FW_VK_NEXT},
                                         NATIVE_KEY_CASE{"Shift", Qt::Key_Shift, 0xFFE1, FW_VK_SHIFT},
                                         NATIVE_KEY_CASE{"KeypadEnter", Qt::Key_Enter, 0xFF8D, FW_VK_RETURN},
                                         NATIVE_KEY_CASE{"ShiftTab", Qt::Key_Backtab, 0xFE20, FW_VK_TAB},
                                         NATIVE_KEY_CASE{"F5", Qt::Key_F5, 0xFFC2, FW_VK_F1 + 4},
                                         NATIVE_KEY_CASE{"LetterA", Qt::Key_A, 0x61, 'A'},
                                         NATIVE_KEY_CASE{"Digit7", Qt::Key_7, 0x37, '7'},
                                         // No name of the backend's: none, not the keysym's low byte.
                                         NATIVE_KEY_CASE{"HelpUnnamed", Qt::Key_Help, 0xFF6A, 0},
                                         NATIVE_KEY_CASE{"Launch1Unnamed", Qt::Key_Launch1, 0x1008FF41, 0},
                                         NATIVE_KEY_CASE{"UnknownToQt", Qt::Key_unknown, 0x1008FF53, 0}),
                         [](const testing::TestParamInfo<NATIVE_KEY_CASE>& p) { return std::string(p.param.pszName); });

}  // namespace
