/*
 * Gives the GUI tests their input on the Qt backend, in two ways. Close requests and stray events
 * go straight into Qt's event queue for one widget, so nothing has happened yet when the call
 * returns. The TestReal functions run xdotool instead, so their events pass through the X server,
 * and the key functions name no window: the one with the focus gets them. Check TestHasRealInput
 * before using those, as they need the xcb platform and the tool on the path. Either way the
 * caller has to pump events before it looks for an effect.
 */
#include "tests/ui/GuiTestDriver.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QStyleHints>
#include <QWidget>

#include "ui/fw/qt/QtBackend.h"

// The close is queued, so a handler that opens a nested loop or destroys the window runs from the
// event loop and not inside this call. The widget is also the call's context object: if it is
// destroyed first, Qt drops the call.
bool TestRequestClose(FW_HWND hWnd)
{
    QWidget* pWidget = QtWidgetFromHandle(hWnd);
    if (pWidget == nullptr)
        return false;
    // What the window manager's close button does.
    QMetaObject::invokeMethod(
        pWidget, [pWidget] { pWidget->close(); }, Qt::QueuedConnection);
    return true;
}

// Posted events belong to Qt's queue, which deletes them, so they must come from new and not be
// touched after posting.
bool TestPostStray(FW_HWND hWnd, ETestStray eKind)
{
    QWidget* pWidget = QtWidgetFromHandle(hWnd);
    if (pWidget == nullptr)
        return false;
    const QPointF pt(5, 5);
    switch (eKind) {
    case ETestStray::MouseMove:
        QApplication::postEvent(pWidget, new QMouseEvent(QEvent::MouseMove, pt, pWidget->mapToGlobal(pt), Qt::NoButton,
                                                         Qt::NoButton, Qt::NoModifier));
        break;
    case ETestStray::KeyUp:
        QApplication::postEvent(pWidget, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
        break;
    case ETestStray::ButtonUp:
        // The left button is the one that changed, and the set of buttons still held is empty, as
        // after a real release. No press comes before it.
        QApplication::postEvent(pWidget, new QMouseEvent(QEvent::MouseButtonRelease, pt, pWidget->mapToGlobal(pt),
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        break;
    }
    return true;
}

FW_RECT TestWorkArea()
{
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr)
        return {};
    const QRect rc = pScreen->availableGeometry();
    // Right and bottom are one past the last pixel. They are computed from the size because
    // QRect::right() is left + width - 1: a 1920 wide area at 0 gives 1920 here, not 1919.
    return FW_RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
}

// Returns the former interval so that the caller can put it back; the setting holds for the whole
// application.
unsigned TestSetDoubleClickTime(unsigned nMs)
{
    QStyleHints* pHints = QGuiApplication::styleHints();
    const auto nOld = static_cast<unsigned>(pHints->mouseDoubleClickInterval());
    pHints->setMouseDoubleClickInterval(static_cast<int>(nMs));
    return nOld;
}

// Real input on X: xdotool's events come from the server's test extension
// and reach the window that has the X focus, as a keyboard's would.
bool TestHasRealInput()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

namespace {

// Runs xdotool and waits for it: its events are with the X server when it
// returns, and none is handled here before the caller pumps.
bool RunXdotool(const QStringList& listArgs)
{
    return QProcess::execute(QStringLiteral("xdotool"), listArgs) == 0;
}

// Builds the keysym name xdotool expects. The low 16 bits are the virtual key and TEST_SHIFT is a
// flag beside them, so Tab with the flag becomes "shift+Tab".
QString KeyName(FW_WPARAM nKey)
{
    QString str;
    if ((nKey & TEST_SHIFT) != 0)
        str = QStringLiteral("shift+");
    switch (nKey & 0xFFFF) {
    case FW_VK_RETURN:
        return str + QStringLiteral("Return");
    case FW_VK_ESCAPE:
        return str + QStringLiteral("Escape");
    case FW_VK_SPACE:
        return str + QStringLiteral("space");
    case FW_VK_TAB:
        return str + QStringLiteral("Tab");
    case FW_VK_BACK:
        return str + QStringLiteral("BackSpace");
    case FW_VK_PRIOR:
        return str + QStringLiteral("Prior");
    case FW_VK_NEXT:
        return str + QStringLiteral("Next");
    case FW_VK_END:
        return str + QStringLiteral("End");
    case FW_VK_HOME:
        return str + QStringLiteral("Home");
    case FW_VK_LEFT:
        return str + QStringLiteral("Left");
    case FW_VK_UP:
        return str + QStringLiteral("Up");
    case FW_VK_RIGHT:
        return str + QStringLiteral("Right");
    case FW_VK_DOWN:
        return str + QStringLiteral("Down");
    case FW_VK_INSERT:
        return str + QStringLiteral("Insert");
    case FW_VK_DELETE:
        return str + QStringLiteral("Delete");
    default:
        break;
    }
    // FW_VK_F1 + 4 gives "F5"; the range covers F1 to F24.
    if ((nKey & 0xFFFF) >= FW_VK_F1 && (nKey & 0xFFFF) < FW_VK_F1 + 24)
        return str + QStringLiteral("F%1").arg((nKey & 0xFFFF) - FW_VK_F1 + 1);
    const auto ch = static_cast<char16_t>(nKey & 0xFFFF);
    // Letters arrive as capitals, as in 'A'. The lower-case name stands for the plain key, so
    // shift is pressed only when the flag asks for it.
    return str + QString(QChar(ch)).toLower();
}

}  // namespace

bool TestRealKeys(const std::vector<FW_WPARAM>& keys)
{
    QStringList listArgs{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("10")};
    for (FW_WPARAM nKey : keys)
        listArgs << KeyName(nKey);
    return RunXdotool(listArgs);
}

bool TestRealKeyDown(FW_WPARAM nKey)
{
    // The server repeats a key held by its test extension as one held on
    // a keyboard.
    return RunXdotool({QStringLiteral("keydown"), KeyName(nKey)});
}

bool TestRealKeyUp(FW_WPARAM nKey)
{
    return RunXdotool({QStringLiteral("keyup"), KeyName(nKey)});
}

bool TestRealClick(FW_HWND hWnd, int nClicks, int x, int y)
{
    QWidget* pWidget = QtWidgetFromHandle(hWnd);
    if (pWidget == nullptr)
        return false;
    // One negative coordinate is enough to choose the middle: a 200 by 100 widget gives (100, 50).
    // Other points are relative to the widget's top left corner.
    const QPoint pt = x < 0 || y < 0 ? QPoint(pWidget->width() / 2, pWidget->height() / 2) : QPoint(x, y);
    const QPoint ptGlobal = pWidget->mapToGlobal(pt);
    if (nClicks <= 0)
        return RunXdotool({QStringLiteral("mousemove"), QString::number(ptGlobal.x()), QString::number(ptGlobal.y())});
    // The server takes the move before the clicks. 40 ms apart: well within
    // any double-click time.
    return RunXdotool({QStringLiteral("mousemove"), QString::number(ptGlobal.x()), QString::number(ptGlobal.y()),
                       QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(nClicks),
                       QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")});
}
