// The widgets of the Qt backend's windows; see QtWindows.h.

#include "ui/fw/qt/QtWindows.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QVariant>

FW_HWND QtHandleOf(const QWidget* pWidget)
{
    const QVariant v = pWidget->property(PROP_HANDLE);
    return v.isValid() ? static_cast<FW_HWND>(v.toULongLong()) : 0;
}

CDialogWidget::CDialogWidget(Qt::WindowFlags flags) : QWidget(nullptr, flags)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

bool CDialogWidget::event(QEvent* pEvent)
{
    if (pEvent->type() == QT_EVENT_POSTED) {
        QtRouteMessage(QtHandleOf(this), static_cast<CPostedEvent*>(pEvent)->m_msg);
        return true;
    }
    return QWidget::event(pEvent);
}

void CDialogWidget::paintEvent(QPaintEvent*)
{
    QtRoutePaint(QtHandleOf(this), *this);
}

void CDialogWidget::timerEvent(QTimerEvent* pEvent)
{
    QtRouteTimer(QtHandleOf(this), pEvent->timerId());
}

void CDialogWidget::closeEvent(QCloseEvent* pEvent)
{
    // The window system's close request goes to the dialog, which decides;
    // the widget never closes by itself. A disabled window (the owner of a
    // running pop-up) takes no request, as it takes no input.
    pEvent->ignore();
    if (!isEnabled())
        return;
    QtRouteMessage(QtHandleOf(this), FW_MSG{QtHandleOf(this), FW_WM_CLOSE, 0, 0});
}

void CDialogWidget::mousePressEvent(QMouseEvent* pEvent)
{
    // A frameless window is moved by its picture; the buttons take their
    // own presses before this.
    if (pEvent->button() == Qt::LeftButton && QtRouteDragPress(QtHandleOf(this), *this, pEvent->position().toPoint())) {
        pEvent->accept();
        return;
    }
    QWidget::mousePressEvent(pEvent);
}

CButtonWidget::CButtonWidget(const QString& strText, QWidget* pParent) : QPushButton(strText, pParent)
{
    connect(this, &QPushButton::clicked, this, [this] { QtRouteClick(QtHandleOf(this)); });
}

void CButtonWidget::paintEvent(QPaintEvent* pEvent)
{
    if (!QtRoutePaint(QtHandleOf(this), *this))
        QPushButton::paintEvent(pEvent);
}

void CButtonWidget::timerEvent(QTimerEvent* pEvent)
{
    QtRouteTimer(QtHandleOf(this), pEvent->timerId());
    QPushButton::timerEvent(pEvent);
}
