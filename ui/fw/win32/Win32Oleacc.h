#pragma once
// oleacc, the library screen readers reach the windows through, taken from
// System32 when it is first needed. It is not one of the DLLs Windows
// protects as known DLLs: named in the import table, Windows would look for
// it in the program's folder first (Downloads, where any web page can drop
// a file) before the program's first line runs.

#include <windows.h>

// As oleacc's functions of the same names; E_FAIL (0 for
// LresultFromObject) when oleacc cannot be loaded.
HRESULT Win32AccessibleObjectFromWindow(HWND hWnd, DWORD dwId, REFIID riid, void** ppvObject);
LRESULT Win32LresultFromObject(REFIID riid, WPARAM wParam, LPUNKNOWN pUnknown);
