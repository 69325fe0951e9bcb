// The widgets of the Qt backend's windows; see QtWindows.h.

#include "ui/fw/qt/QtWindows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QVariant>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

FW_HWND QtHandleOf(const QWidget* pWidget)
{
    const QVariant v = pWidget->property(PROP_HANDLE);
    return v.isValid() ? static_cast<FW_HWND>(v.toULongLong()) : 0;
}

CDialogWidget::CDialogWidget(Qt::WindowFlags flags) : QWidget(nullptr, flags)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void CDialogWidget::CreateNative()
{
    const auto window = static_cast<xcb_window_t>(winId());
    // Qt gives each X11 window a colormap of its own making, one for all
    // of the program's windows of a visual. An X server that composes no
    // windows (a bare one; openbox) shows a window lying wholly over
    // another with that same colormap black: a pop-up over the main
    // window. With the screen's own colormap it shows the window.
    const auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (pX11 == nullptr || pX11->connection() == nullptr)
        return;
    xcb_connection_t* pConn = pX11->connection();
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> pAttributes(
        xcb_get_window_attributes_reply(pConn, xcb_get_window_attributes(pConn, window), nullptr), &std::free);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> pGeometry(
        xcb_get_geometry_reply(pConn, xcb_get_geometry(pConn, window), nullptr), &std::free);
    if (!pAttributes || !pGeometry)
        return;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(pConn)); it.rem > 0; xcb_screen_next(&it)) {
        const xcb_screen_t& screen = *it.data;
        if (screen.root != pGeometry->root)
            continue;
        if (screen.root_visual == pAttributes->visual && screen.default_colormap != pAttributes->colormap) {
            const std::uint32_t nColormap = screen.default_colormap;
            xcb_change_window_attributes(pConn, window, XCB_CW_COLORMAP, &nColormap);
            xcb_flush(pConn);
        }
        return;
    }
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
