#pragma once
// What the Win32 backend tells screen readers (CFwBackend::SetAccessibleText,
// SetAccessibleProgress, AnnounceStatus,
// SetWindowFocus): the texts each window was
// given, and client objects (IAccessible, through WM_GETOBJECT) that answer
// with them. Own objects instead of the system's proxies: Wine's proxy does
// not know the Button class and its annotation service (IAccPropServices)
// is not implemented, so only these reach a reader there. UI thread only.

#include <windows.h>

#include <string>

// A window's accessible name and description; a control's window text
// becomes the name too. Tells a change of a shown window (WinEvents).
void Win32SetAccessibleText(HWND hWnd, const std::wstring& strName, const std::wstring& strDescription);
// The progress indicator of a dialog: rc in client pixels, nPercent 0 to
// 100; below 0 removes it.
void Win32SetAccessibleProgress(HWND hDlg, const RECT& rc, int nPercent);
// A status of the dialog told once: a live-region element of its client
// object (static text named strText), EVENT_OBJECT_LIVEREGIONCHANGED on it.
// An empty text takes it away.
void Win32AnnounceStatus(HWND hDlg, const std::wstring& strText);
// The focus to the dialog window itself, with EVENT_OBJECT_FOCUS for its
// client object (see Win32Backend.cpp's WM_SETFOCUS).
void Win32SetWindowFocus(HWND hDlg);
// WM_GETOBJECT: the answer of the window's own client object, or 0 when the
// window has no texts (the system's default then answers).
LRESULT Win32AccessibleGetObject(HWND hWnd, WPARAM wParam, LPARAM lParam);
// WM_NCDESTROY: the window's texts go with it.
void Win32AccessibleForget(HWND hWnd);
