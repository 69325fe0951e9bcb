#pragma once
// Image ids. 1 to 99 are relative to the language block (MapImageId adds
// m_wLangBase); 100 and above are absolute resource ids; 0 is no image.

inline constexpr unsigned IMG_TITLE = 1;             // full background: title screen
inline constexpr unsigned IMG_BACKGROUND = 2;        // full background with the maker's logo
inline constexpr unsigned IMG_POPUP_BACKGROUND = 3;  // pop-up background
inline constexpr unsigned IMG_CONNECT = 4;           // step overlays
inline constexpr unsigned IMG_CONFIRM = 5;
inline constexpr unsigned IMG_BOOT_MODE = 7;
inline constexpr unsigned IMG_WAIT_LED = 8;
inline constexpr unsigned IMG_UPDATED = 9;
inline constexpr unsigned IMG_CONTACT_SUPPORT = 10;
inline constexpr unsigned IMG_POP_LATEST = 11;  // pop-up messages
inline constexpr unsigned IMG_POP_CONN_ERROR = 12;
inline constexpr unsigned IMG_POP_POWER_OFF = 13;
inline constexpr unsigned IMG_POP_FAILED = 15;
inline constexpr unsigned IMG_POP_SENDING = 16;
inline constexpr unsigned IMG_BTN_OK = 17;  // button faces
inline constexpr unsigned IMG_BTN_CANCEL = 18;
inline constexpr unsigned IMG_BTN_CLOSE = 19;
inline constexpr unsigned IMG_BTN_TRY_AGAIN = 20;
// The machine's restart after the success screen (geometry in ArtLayout.h).
inline constexpr unsigned IMG_RESTART_WAITING = 21;    // band pictures, drawn over image 9
inline constexpr unsigned IMG_RESTART_CONFIRMED = 22;  // into RC_RESTART_BAND
inline constexpr unsigned IMG_RESTART_NOT_TAKEN = 23;  // step overlay, shown instead of image 9
// The glyphs the program composes its figures from (resources/FigureStrip.h).
inline constexpr unsigned IMG_FIGURES = 24;

// Authoring sizes of the image kinds, in pixels. Windows scale every image
// into its rectangle, so these are not a drawing contract.
inline constexpr int CX_FULL_IMAGE = 1389;
inline constexpr int CY_FULL_IMAGE = 949;
inline constexpr int CX_POPUP_IMAGE = 965;
inline constexpr int CY_POPUP_IMAGE = 702;
inline constexpr int CX_BUTTON_IMAGE = 360;
inline constexpr int CY_BUTTON_IMAGE = 113;
inline constexpr int CX_BAND_IMAGE = 1229;  // RC_RESTART_BAND's size
inline constexpr int CY_BAND_IMAGE = 142;
