#include "ui/AccessibleTexts.h"

#include <iterator>

#include "base/AppState.h"
#include "resources/ImageIds.h"
#include "resources/TextTable.h"

const ACCESSIBLE_TEXT_KEYS g_AccessibleTextKeys[] = {
    {IMG_TITLE, "title.tool", "title.version", false},
    {IMG_CONNECT, "connect.head", "connect.body", false},
    {IMG_CONFIRM, "confirm.head", "confirm.body", false},
    {IMG_BOOT_MODE, "boot.head", "boot.body", false},
    {IMG_WAIT_LED, "led.head", "led.body", false},
    {IMG_UPDATED, "updated.head", "updated.body", false},
    {IMG_CONTACT_SUPPORT, "support.head", "support.body", true},
    {IMG_POP_LATEST, "latest.head", "latest.body", false},
    {IMG_POP_CONN_ERROR, "connerr.head", "connerr.body", false},
    {IMG_POP_POWER_OFF, "poweroff.head", "poweroff.body", false},
    {IMG_POP_FAILED, "failed.head", "failed.body", false},
    {IMG_POP_SENDING, "sending.head", "sending.body", false},
    {IMG_RESTART_WAITING, "restart.waiting", nullptr, false},
    {IMG_RESTART_CONFIRMED, "restart.confirmed", nullptr, false},
    {IMG_RESTART_NOT_TAKEN, "restart.nottaken.head", "restart.nottaken.body", true},
    {IMG_BTN_OK, "btn.ok", nullptr, false},
    {IMG_BTN_CANCEL, "btn.cancel", nullptr, false},
    {IMG_BTN_CLOSE, "btn.close", nullptr, false},
    {IMG_BTN_TRY_AGAIN, "btn.try_again", nullptr, false},
};
const std::size_t g_nAccessibleTextKeys = std::size(g_AccessibleTextKeys);

const ACCESSIBLE_TEXT_KEYS* FindAccessibleTextKeys(unsigned nImage) noexcept
{
    for (const ACCESSIBLE_TEXT_KEYS& keys : g_AccessibleTextKeys)
        if (keys.nImage == nImage)
            return &keys;
    return nullptr;
}

namespace {

void AppendLine(std::wstring& strText, const std::wstring& strLine)
{
    if (strLine.empty())
        return;
    if (!strText.empty())
        strText += L'\n';
    strText += strLine;
}

}  // namespace

SAccessibleText ScreenSpeech(unsigned nTextImage, std::uint16_t wLangBase)
{
    SAccessibleText text;
    if (const ACCESSIBLE_TEXT_KEYS* pKeys = FindAccessibleTextKeys(nTextImage)) {
        text.strName = LoadText(pKeys->pszName, wLangBase);
        if (pKeys->pszDescription != nullptr)
            text.strDescription = LoadText(pKeys->pszDescription, wLangBase);
        if (pKeys->bSupportAddress)
            text.strDescription += L' ' + LoadText("support.email", wLangBase);
    }
    return text;
}

SAccessibleText ScreenSpeech(unsigned nTextImage)
{
    return ScreenSpeech(nTextImage, CAppState::Get().m_wLangBase);
}

SAccessibleText ScreenSpeechWithBand(unsigned nTextImage, unsigned nBandImage, const std::wstring& strVersion,
                                     std::uint16_t wLangBase)
{
    SAccessibleText text = ScreenSpeech(nTextImage, wLangBase);
    if (const ACCESSIBLE_TEXT_KEYS* pBand = FindAccessibleTextKeys(nBandImage))
        AppendLine(text.strDescription, LoadText(pBand->pszName, wLangBase));
    if (!strVersion.empty())
        AppendLine(text.strDescription, LoadText("restart.version", wLangBase) + L' ' + strVersion);
    return text;
}

SAccessibleText ScreenSpeechWithBand(unsigned nTextImage, unsigned nBandImage, const std::wstring& strVersion)
{
    return ScreenSpeechWithBand(nTextImage, nBandImage, strVersion, CAppState::Get().m_wLangBase);
}

std::wstring ButtonSpeech(unsigned nFaceImage, std::uint16_t wLangBase)
{
    const ACCESSIBLE_TEXT_KEYS* pKeys = FindAccessibleTextKeys(nFaceImage);
    return pKeys != nullptr ? LoadText(pKeys->pszName, wLangBase) : std::wstring();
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
