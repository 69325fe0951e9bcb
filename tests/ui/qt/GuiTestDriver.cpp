#include "tests/ui/GuiTestDriver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "ui/fw/qt/QtBackend.h"

bool TestRequestClose(FW_HWND hWnd)
{
    QWidget* pWidget = QtWidgetFromHandle(hWnd);
    if (pWidget == nullptr)
        return false;
    // What the window manager's close button does.
    QMetaObject::invokeMethod(pWidget, [pWidget] { pWidget->close(); }, Qt::QueuedConnection);
    return true;
}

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
        QApplication::postEvent(pWidget, new QMouseEvent(QEvent::MouseButtonRelease, pt, pWidget->mapToGlobal(pt),
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        break;
    }
    return true;
}
