#include "app/AppPlatform.h"

#include "app/Language.h"
#include "app/linux/LocaleLanguage.h"
#include "base/linux/Utf8.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct LANG_NAME {
    std::string_view szIso;
    std::uint16_t wPrimaryId;
};

// ISO 639 codes and the Windows primary language ids of the same languages.
constexpr std::array<LANG_NAME, 48> LANG_NAMES = {{
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05},
    {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A},
    {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F},
    {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14},
    {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18},
    {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C},
    {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21},
    {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
    {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A}, {"eu", 0x2D}, {"ms", 0x3E},
    {"hi", 0x39}, {"fil", 0x64}, {"tl", 0x64},
}};

bool IsCLocale(std::string_view strLocale)
{
    const std::string_view strBase = strLocale.substr(0, strLocale.find_first_of(".@"));
    return strBase.empty() || strBase == "C" || strBase == "POSIX";
}

// The language part of a locale name: the letters before "_", "." or "@".
std::uint16_t LookUp(std::string_view strLocale, bool& bKnown) noexcept
{
    const std::string_view strLang = strLocale.substr(0, strLocale.find_first_of("_.@-"));
    for (const LANG_NAME& name : LANG_NAMES) {
        if (name.szIso == strLang) {
            bKnown = true;
            return name.wPrimaryId;
        }
    }
    bKnown = false;
    return LANG_ID_ENGLISH;
}

std::string_view Env(PFN_GETENV pfnGetEnv, const char* pszName)
{
    const char* psz = pfnGetEnv(pszName);
    return psz != nullptr ? std::string_view(psz) : std::string_view();
}

} // namespace

std::uint16_t LangIdFromLocaleName(std::string_view strLocale) noexcept
{
    bool bKnown = false;
    return LookUp(strLocale, bKnown);
}

std::uint16_t LangIdFromEnvironment(PFN_GETENV pfnGetEnv) noexcept
{
    std::string_view strLocale;
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        strLocale = Env(pfnGetEnv, pszName);
        if (!strLocale.empty()) {
            break;
        }
    }
    if (!IsCLocale(strLocale)) {
        std::string_view strList = Env(pfnGetEnv, "LANGUAGE");
        while (!strList.empty()) {
            const std::size_t colon = strList.find(':');
            const std::string_view strEntry = strList.substr(0, colon);
            bool bKnown = false;
            const std::uint16_t wId = LookUp(strEntry, bKnown);
            if (bKnown) {
                return wId;
            }
            strList = colon == std::string_view::npos ? std::string_view() : strList.substr(colon + 1);
        }
    }
    return LangIdFromLocaleName(strLocale);
}

std::uint16_t GetUserUiLanguage()
{
    return LangIdFromEnvironment([](const char* pszName) -> const char* { return std::getenv(pszName); });
}

std::wstring GetFullPath(const std::wstring& strPath)
{
    if (strPath.empty() || strPath.front() == L'/') {
        return strPath;
    }
    std::string strDir(256, '\0');
    while (::getcwd(strDir.data(), strDir.size()) == nullptr) {
        if (errno != ERANGE) {
            return strPath;  // the folder is gone; the path is taken as it is
        }
        strDir.resize(strDir.size() * 2);
    }
    strDir.resize(std::char_traits<char>::length(strDir.c_str()));
    if (strDir.empty() || strDir.back() != '/') {
        strDir.push_back('/');
    }
    return WidenUtf8(strDir) + strPath;
}

void WriteStandardError(const std::wstring& strText)
{
    const std::string strBytes = NarrowUtf8(strText);
    std::fwrite(strBytes.data(), 1, strBytes.size(), stderr);
    std::fflush(stderr);
}

bool ChoosePackageFile(std::wstring& strPath)
{
    // The user's home at first; after a refused pick, that pick's folder.
    const QString strStart = strPath.empty() ? QDir::homePath()
                                             : QFileInfo(QFile::decodeName(QByteArray::fromStdString(NarrowUtf8(strPath)))).absolutePath();
    QFileDialog dlg(QApplication::activeWindow(), QStringLiteral("Quelt"), strStart, QStringLiteral("*.bin"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return false;
    }
    strPath = WidenUtf8(QFile::encodeName(dlg.selectedFiles().front()).toStdString());
    return true;
}
