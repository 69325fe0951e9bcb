#pragma once
// The Qt Widgets backend of the framework layer. Portable code never
// includes this header; programs and tests do, to bring the window system
// up and to look at windows. Where its parts live (ui/fw/qt/):
//   QtBackend.cpp   the window registry, the routing of the widgets'
//                   events, the modal loop (QtWidgetFromHandle,
//                   QtHandleFromWidget)
//   QtWindows.cpp   the widgets of the windows (QtWindows.h)
//   QtSession.cpp   CQtSession, the input filter, QtInputTimeNow, FwRunApp
//   QtKeys.cpp      the key table, both ways (QtKeys.h)
//   QtPaint.cpp     painting (QtPaint.h)
//   QtAccessible.cpp the widgets' accessible names, descriptions and
//                   progress (QtAccessible.h)
//   QtProbe.cpp     the probe of ui/fw/FwProbe.h

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "ui/fw/FwDefs.h"

class CFwBackend;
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
    std::unique_ptr<QApplication> m_pApp;
    std::unique_ptr<CFwBackend> m_pBackend;
};

// The backend object, not yet installed (the session installs it).
std::unique_ptr<CFwBackend> QtCreateBackend();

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
