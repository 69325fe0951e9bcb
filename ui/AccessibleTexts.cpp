/*
 * Turns a picture's id into the words a screen reader is given: the catalogue yields the picture's
 * text keys, and each key is loaded in one language block. Lines are joined so that an empty text
 * leaves no blank line. The forms without a block read the chosen one from CAppState at each call,
 * so the same call can answer in another language once the choice has changed. The restart
 * functions add the band and the version figures to a screen's own texts.
 */
#include "ui/AccessibleTexts.h"

#include <string_view>

#include "base/AppState.h"
#include "resources/ImageIds.h"
#include "resources/TextTable.h"

const PICTURE_INFO* FindAccessibleTextKeys(unsigned nImage) noexcept
{
    const PICTURE_INFO* pPicture = FindPicture(nImage);
    // A picture without a heading counts as wordless even when the catalogue lists it, so callers
    // may use pszHead unchecked. The body and the caption can still be null and need their own
    // tests.
    return pPicture != nullptr && pPicture->pszHead != nullptr ? pPicture : nullptr;
}

namespace {

void AppendLine(std::wstring& strText, const std::wstring& strLine)
{
    if (strLine.empty())
        return;
    // The break goes before a line and only after existing text: "A" then "B" gives "A\nB", with
    // no break at either end.
    if (!strText.empty())
        strText += L'\n';
    strText += strLine;
}

}  // namespace

SAccessibleText ScreenSpeech(unsigned nTextImage, std::uint16_t wLangBase)
{
    SAccessibleText text;
    if (const PICTURE_INFO* pKeys = FindAccessibleTextKeys(nTextImage)) {
        text.strName = LoadText(pKeys->pszHead, wLangBase);
        // Where the strip of dots shows the step: "Step 2 of 5" first (the
        // table has it as <screen>.step beside <screen>.head).
        const std::string_view strHead = pKeys->pszHead;
        // The last five characters, ".head", are swapped for ".step": "x.head" leads to "x.step".
        // The ending is tested first because a key without it would lose five characters of its
        // name.
        if (pKeys->nStripStep != 0 && strHead.ends_with(".head"))
            AppendLine(text.strDescription,
                       LoadText(std::string(strHead.substr(0, strHead.size() - 5)) + ".step", wLangBase));
        if (pKeys->pszBody != nullptr)
            AppendLine(text.strDescription, LoadText(pKeys->pszBody, wLangBase));
        // Appended directly and not through AppendLine, so the address goes on in the body's line
        // after a space.
        if (pKeys->bSupportAddress)
            text.strDescription += L' ' + LoadText("support.email", wLangBase);
        if (pKeys->pszCaption != nullptr)
            AppendLine(text.strDescription, LoadText(pKeys->pszCaption, wLangBase));
    }
    return text;
}

SAccessibleText ScreenSpeech(unsigned nTextImage)
{
    return ScreenSpeech(nTextImage, CAppState::Get().m_wLangBase);
}

SAccessibleText ScreenSpeechWithBand(unsigned nTextImage, unsigned nBandImage, const std::wstring& strVersion,
                                     const std::wstring& strSent, std::uint16_t wLangBase)
{
    SAccessibleText text = ScreenSpeech(nTextImage, wLangBase);
    const bool bNotTaken = nTextImage == IMG_RESTART_NOT_TAKEN;
    if (!bNotTaken) {
        // strSent is not spoken on this path; only the not-taken screen names the version sent.
        AppendLine(text.strDescription, RestartBandSpeech(nBandImage, strVersion, wLangBase));
        return text;
    }
    // As the boxes are captioned: the not-taken screen names both versions.
    if (const PICTURE_INFO* pBand = FindAccessibleTextKeys(nBandImage))
        AppendLine(text.strDescription, LoadText(pBand->pszHead, wLangBase));
    // The figures are tested before the label is added. AppendLine could not catch a missing
    // version, since label and space alone are not empty, and a bare label would be read out.
    if (!strSent.empty())
        AppendLine(text.strDescription, LoadText("restart.sent", wLangBase) + L' ' + strSent);
    if (!strVersion.empty())
        AppendLine(text.strDescription, LoadText("restart.reported", wLangBase) + L' ' + strVersion);
    return text;
}

// The version line follows the band's text. Either may be missing, and with neither the result is
// empty, which AppendLine in ScreenSpeechWithBand then skips.
std::wstring RestartBandSpeech(unsigned nBandImage, const std::wstring& strVersion, std::uint16_t wLangBase)
{
    std::wstring strText;
    if (const PICTURE_INFO* pBand = FindAccessibleTextKeys(nBandImage))
        AppendLine(strText, LoadText(pBand->pszHead, wLangBase));
    if (!strVersion.empty())
        AppendLine(strText, LoadText("restart.version", wLangBase) + L' ' + strVersion);
    return strText;
}

std::wstring RestartBandSpeech(unsigned nBandImage, const std::wstring& strVersion)
{
    return RestartBandSpeech(nBandImage, strVersion, CAppState::Get().m_wLangBase);
}

SAccessibleText ScreenSpeechWithBand(unsigned nTextImage, unsigned nBandImage, const std::wstring& strVersion,
                                     const std::wstring& strSent)
{
    return ScreenSpeechWithBand(nTextImage, nBandImage, strVersion, strSent, CAppState::Get().m_wLangBase);
}

std::wstring ButtonSpeech(unsigned nFaceImage, std::uint16_t wLangBase)
{
    const PICTURE_INFO* pKeys = FindAccessibleTextKeys(nFaceImage);
    // A face without words gives an empty label.
    return pKeys != nullptr ? LoadText(pKeys->pszHead, wLangBase) : std::wstring();
}

std::wstring ButtonSpeech(unsigned nFaceImage)
{
    return ButtonSpeech(nFaceImage, CAppState::Get().m_wLangBase);
}

std::wstring ToolTitle(std::uint16_t wLangBase)
{
    return ScreenSpeech(IMG_TITLE, wLangBase).strName;
}

std::wstring ToolTitle()
{
    return ToolTitle(CAppState::Get().m_wLangBase);
}
