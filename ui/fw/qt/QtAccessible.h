#pragma once
// What the Qt backend tells screen readers (CFwBackend::SetAccessibleText,
// SetAccessibleProgress, AnnounceStatus), through Qt's accessibility
// (AT-SPI on Linux). UI thread only.

#include <QRect>
#include <QWidget>

#include <string>

// Before any window: the framework's top-level windows are dialogs to a
// reader (a plain top-level widget would be a filler, never announced as a
// window), its progress indicators progress bars. Once per process.
void QtInstallAccessibleFactory();
// The widget's accessible name and description (Qt tells the change).
void QtSetAccessibleText(QWidget* pWidget, const std::wstring& strName, const std::wstring& strDescription);
// A progress indicator of the dialog: a child that paints nothing and takes
// no input, over rc, with a value interface 0 to 100; nPercent below 0
// removes it.
void QtSetAccessibleProgress(QWidget* pDialog, const QRect& rc, int nPercent);
// Tells a short status of the dialog once: a child that paints nothing,
// with the role notification and the text as its name, shown anew (a
// reader speaks a notification as it shows). An empty text removes it.
void QtAnnounceStatus(QWidget* pDialog, const std::wstring& strText);
