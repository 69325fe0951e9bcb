#pragma once
// What the wizard's windows say to a screen reader: which texts of the
// language's text table (resources/TextTable.h) each picture carries, by
// the keys the screen catalogue (resources/Screens.txt) gives it. The one
// rule for every backend; the windows hand the result to the backend
// (CFwBackend::SetAccessibleText).

#include <cstdint>
#include <string>

#include "resources/ImageIds.h"

struct SAccessibleText {
    std::wstring strName;         // the heading
    std::wstring strDescription;  // the body
};

// The keys of a picture's texts (the screen catalogue,
// resources/Screens.txt), or null when it carries no words.
const PICTURE_INFO* FindAccessibleTextKeys(unsigned nImage) noexcept;

// What a screen or pop-up says, in language block wLangBase:
//   nTextImage  its overlay (a screen), first frame (a pop-up) or, for
//               the title window, IMG_TITLE
// Name: the heading. Description: the step where the strip of dots shows
// it ("Step 2 of 5"), the body, with the support address where the picture
// shows it, and the drawing's caption where it adds to the body, on lines
// of their own. Empty texts for a picture without words.
SAccessibleText ScreenSpeech(unsigned nTextImage, std::uint16_t wLangBase);
// The same in the chosen language.
SAccessibleText ScreenSpeech(unsigned nTextImage);
// The success screen as it follows the machine's restart: the screen's
// texts, then on lines of their own the text of the band drawn over it
// (nBandImage, 0 for none) and "Version <strVersion>" when the version box
// shows one. The not-taken screen (IMG_RESTART_NOT_TAKEN) captions its two
// boxes: "Sent <strSent>", then "On the machine <strVersion>".
SAccessibleText ScreenSpeechWithBand(unsigned nTextImage, unsigned nBandImage, const std::wstring& strVersion,
                                     const std::wstring& strSent, std::uint16_t wLangBase);
inline SAccessibleText ScreenSpeechWithBand(unsigned nTextImage, unsigned nBandImage, const std::wstring& strVersion,
                                            std::uint16_t wLangBase)
{
    return ScreenSpeechWithBand(nTextImage, nBandImage, strVersion, std::wstring(), wLangBase);
}
SAccessibleText ScreenSpeechWithBand(unsigned nTextImage, unsigned nBandImage, const std::wstring& strVersion,
                                     const std::wstring& strSent = {});
// The band's own lines of that description (its text and the version
// line), as a restart band that changes is told.
std::wstring RestartBandSpeech(unsigned nBandImage, const std::wstring& strVersion, std::uint16_t wLangBase);
std::wstring RestartBandSpeech(unsigned nBandImage, const std::wstring& strVersion);

// The tool's title in language block wLangBase (the title picture's
// heading): what the desktop names the windows by.
std::wstring ToolTitle(std::uint16_t wLangBase);
std::wstring ToolTitle();

// A button's label for its face (IMG_BTN_OK ...): "OK", "ABBRECHEN".
std::wstring ButtonSpeech(unsigned nFaceImage, std::uint16_t wLangBase);
std::wstring ButtonSpeech(unsigned nFaceImage);
