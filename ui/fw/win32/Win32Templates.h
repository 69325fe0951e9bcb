#pragma once
// Dialog templates of the Win32 backend (Win32Templates.cpp): the portable
// FW_DIALOG_TEMPLATE as the bytes of a DLGTEMPLATEEX, and the program's own
// DIALOG resources. Data to bytes only; no window is made here.

#include "ui/fw/win32/Win32Backend.h"

#include <vector>

#include "ui/fw/FwTemplate.h"

// A DLGTEMPLATEEX of the portable template, byte for byte what windres
// makes of the same dialog in a resource script: no menu, the dialog
// class, no caption, the font when DS_SETFONT says so (character set 0),
// the controls of the class BUTTON by name.
std::vector<WORD> Win32BuildTemplate(const FW_DIALOG_TEMPLATE& tpl);

// A copy of the DIALOG resource nId of hModule (null: the program's own);
// empty when it has none.
std::vector<WORD> Win32LoadTemplate(HMODULE hModule, unsigned nId);

// The window style in a template held as WORDs (either form).
DWORD* Win32TemplateStyle(std::vector<WORD>& arr);
