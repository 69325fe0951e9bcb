#pragma once
// What the wizard's windows say to a screen reader: which texts of the
// language's text table (resources/TextTable.h) each picture carries. The
// one rule for every backend; the windows hand the result to the backend
// (CFwBackend::SetAccessibleText).

#include <cstddef>
#include <cstdint>
#include <string>

struct SAccessibleText {
    std::wstring strName;         // the heading
    std::wstring strDescription;  // the body
};

// A picture that carries words and the keys of its texts.
struct ACCESSIBLE_TEXT_KEYS {
    unsigned nImage;
    const char* pszName;         // heading, or a button's label
    const char* pszDescription;  // body; null for none
    bool bSupportAddress;        // the picture shows the support address after its body
    // A caption of the drawing that tells what the body does not (the
    // LED the body speaks of is on the pause button); null for none.
    const char* pszCaption;
};

// Every picture with words: the screens' overlays, the pop-ups' frames, the
// title, the restart bands and the button faces.
extern const ACCESSIBLE_TEXT_KEYS g_AccessibleTextKeys[];
extern const std::size_t g_nAccessibleTextKeys;

// The keys of a picture, or null when it carries no words.
const ACCESSIBLE_TEXT_KEYS* FindAccessibleTextKeys(unsigned nImage) noexcept;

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
