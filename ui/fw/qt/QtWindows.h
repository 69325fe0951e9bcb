#pragma once
// The widgets of the Qt backend's windows (QtWindows.cpp): a framework
// dialog and its push buttons. Each carries its framework handle as a
// property and hands its events (posted messages, paints, timers, clicks,
// close requests) to the backend under that handle (QtBackend.cpp).
// Internal to the backend.

#include <QEvent>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "ui/fw/FwDefs.h"

// The Qt event of a posted framework message.
inline constexpr QEvent::Type QT_EVENT_POSTED = static_cast<QEvent::Type>(QEvent::User + 0x0B);
class CPostedEvent : public QEvent {
public:
    explicit CPostedEvent(const FW_MSG& msg) : QEvent(QT_EVENT_POSTED), m_msg(msg) {}
    FW_MSG m_msg;
};

// The property that holds a widget's framework handle.
inline constexpr char PROP_HANDLE[] = "fwHandle";
// The framework handle a widget carries itself, or 0.
FW_HWND QtHandleOf(const QWidget* pWidget);

// A framework dialog: a top-level widget that never closes by itself.
class CDialogWidget : public QWidget {
public:
    explicit CDialogWidget(Qt::WindowFlags flags);
    // Makes the native window; on X11 it takes the screen's own colormap.
    void CreateNative();

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
};

// A push button of a framework dialog.
class CButtonWidget : public QPushButton {
public:
    CButtonWidget(const QString& strText, QWidget* pParent);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;
};

// The backend's side (QtBackend.cpp): each does nothing without a backend
// or a window of that handle.
void QtRouteMessage(FW_HWND hWnd, const FW_MSG& msg);
// False when the window's object leaves the painting to the widget.
bool QtRoutePaint(FW_HWND hWnd, QWidget& widget);
void QtRouteTimer(FW_HWND hWnd, int nQtTimer);
void QtRouteClick(FW_HWND hButton);
// A left-button press on a dialog's own area; true when the window system
// moves the window from it.
bool QtRouteDragPress(FW_HWND hWnd, QWidget& widget, const QPoint& pt);
