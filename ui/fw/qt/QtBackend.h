#pragma once
// The Qt Widgets backend of the framework layer. Portable code never
// includes this header; programs and tests do, to bring the window system
// up and to look at windows.

#include <QString>
#include <QWidget>

#include <cstdint>

#include "ui/fw/FwDefs.h"

class CQtBackend;
class QApplication;

// The window system for the life of the object: the application object of
// Qt and the installed backend. One at a time.
class CQtSession {
public:
    CQtSession(int& argc, char** argv);
    ~CQtSession();
    CQtSession(const CQtSession&) = delete;
    CQtSession& operator=(const CQtSession&) = delete;

private:
    QApplication* m_pApp;
    CQtBackend* m_pBackend;
};

// Now in the backend's input clock (CFwBackend::GetInputTime): milliseconds
// of a steady clock. Input the probe makes is stamped with it.
std::uint32_t QtInputTimeNow();

// The widget of a window handle, or null.
QWidget* QtWidgetFromHandle(FW_HWND hWnd);
// The handle of the framework window a widget belongs to (the widget or
// its nearest ancestor that is one, within the widget's own window), or 0.
// A window of another kind (a chooser or message box with a framework
// window as its Qt parent) belongs to no framework window.
FW_HWND QtHandleFromWidget(const QWidget* pWidget);
// A picture of a top-level window and of every shown window it owns,
// each drawn at its place over it.
QImage QtGrabWithOwned(FW_HWND hWnd);
