#include "ui/AccessibleTexts.h"

#include <iterator>
#include <string_view>

#include "base/AppState.h"
#include "resources/ImageIds.h"
#include "resources/TextTable.h"

const ACCESSIBLE_TEXT_KEYS g_AccessibleTextKeys[] = {
    {IMG_TITLE, "title.tool", "title.version", false, nullptr},
    {IMG_CONNECT, "connect.head", "connect.body", false, nullptr},
    {IMG_CONFIRM, "confirm.head", "confirm.body", false, nullptr},
    {IMG_BOOT_MODE, "boot.head", "boot.body", false, nullptr},
    {IMG_WAIT_LED, "led.head", "led.body", false, "label.pause_button"},
    {IMG_UPDATED, "updated.head", "updated.body", false, nullptr},
    {IMG_CONTACT_SUPPORT, "support.head", "support.body", true, nullptr},
    {IMG_POP_LATEST, "latest.head", "latest.body", false, nullptr},
    {IMG_POP_CONN_ERROR, "connerr.head", "connerr.body", false, nullptr},
    {IMG_POP_POWER_OFF, "poweroff.head", "poweroff.body", false, nullptr},
    {IMG_POP_FAILED, "failed.head", "failed.body", false, nullptr},
    {IMG_POP_SENDING, "sending.head", "sending.body", false, nullptr},
    {IMG_RESTART_WAITING, "restart.waiting", nullptr, false, nullptr},
    {IMG_RESTART_CONFIRMED, "restart.confirmed", nullptr, false, nullptr},
    {IMG_RESTART_NOT_TAKEN, "restart.nottaken.head", "restart.nottaken.body", true, nullptr},
    {IMG_BTN_OK, "btn.ok", nullptr, false, nullptr},
    {IMG_BTN_CANCEL, "btn.cancel", nullptr, false, nullptr},
    {IMG_BTN_CLOSE, "btn.close", nullptr, false, nullptr},
    {IMG_BTN_TRY_AGAIN, "btn.try_again", nullptr, false, nullptr},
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
        // Where the strip of dots shows the step: "Step 2 of 5" first (the
        // table has it as <screen>.step beside <screen>.head).
        const std::string_view strHead = pKeys->pszName;
        if (strHead.ends_with(".head"))
            AppendLine(text.strDescription,
                       LoadText(std::string(strHead.substr(0, strHead.size() - 5)) + ".step", wLangBase));
        if (pKeys->pszDescription != nullptr)
            AppendLine(text.strDescription, LoadText(pKeys->pszDescription, wLangBase));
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
        AppendLine(text.strDescription, RestartBandSpeech(nBandImage, strVersion, wLangBase));
        return text;
    }
    // As the boxes are captioned: the not-taken screen names both versions.
    if (const ACCESSIBLE_TEXT_KEYS* pBand = FindAccessibleTextKeys(nBandImage))
        AppendLine(text.strDescription, LoadText(pBand->pszName, wLangBase));
    if (!strSent.empty())
        AppendLine(text.strDescription, LoadText("restart.sent", wLangBase) + L' ' + strSent);
    if (!strVersion.empty())
        AppendLine(text.strDescription, LoadText("restart.reported", wLangBase) + L' ' + strVersion);
    return text;
}

std::wstring RestartBandSpeech(unsigned nBandImage, const std::wstring& strVersion, std::uint16_t wLangBase)
{
    std::wstring strText;
    if (const ACCESSIBLE_TEXT_KEYS* pBand = FindAccessibleTextKeys(nBandImage))
        AppendLine(strText, LoadText(pBand->pszName, wLangBase));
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
