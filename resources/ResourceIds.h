#pragma once
// Numeric ids of the program's resources other than the images. Plain
// macros, so that resource scripts can include this header too.

#define IDI_QUELT 128  // application icon

#define IDD_QUELT_DIALOG 201
#define IDD_SPLASH 202
#define IDD_POPUP 203
#define IDD_POPUP_NOBUTTON 204

#define IDC_BUTTON1 1001
#define IDC_BUTTON2 1002
#define IDC_BUTTON3 1003
