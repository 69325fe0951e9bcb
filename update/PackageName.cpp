/*
 * Judges a package file by its name and cuts the version text out of it. ParsePackageName compares
 * the first two pieces that Token finds with the model and the token length, and writes strVersion
 * only once both have passed. HasBinExtension is a separate test of the last four characters.
 */
#include "update/PackageName.h"

#include "device/MachineProfile.h"

namespace {

inline constexpr std::size_t CCH_VERSION_TOKEN = 11;
inline constexpr std::size_t CCH_VERSION_HEAD = 7;

// The n-th token of the name split at "_", empty pieces dropped.
std::wstring_view Token(std::wstring_view strName, int nIndex)
{
    std::size_t pos = 0;
    while (pos < strName.size()) {
        const std::size_t start = strName.find_first_not_of(L'_', pos);
        if (start == std::wstring_view::npos) {
            break;
        }
        std::size_t end = strName.find(L'_', start);
        if (end == std::wstring_view::npos) {
            end = strName.size();
        }
        // Counted from 0: in "A__B" index 0 is A and index 1 is B, because the search for a start
        // skips both underscores.
        if (nIndex-- == 0) {
            return strName.substr(start, end - start);
        }
        pos = end;
    }
    return {};
}

}  // namespace

bool ParsePackageName(std::wstring_view strName, std::wstring& strVersion)
{
    if (Token(strName, 0) != MACHINE_MODEL) {
        return false;
    }
    const std::wstring_view strToken = Token(strName, 1);
    if (strToken.size() != CCH_VERSION_TOKEN) {
        return false;
    }
    // "Ver1.20" loses its first "er"; a head without "er" loses its first
    // two characters. Either way five characters remain.
    std::wstring strHead(strToken.substr(0, CCH_VERSION_HEAD));
    const std::size_t posEr = strHead.find(L"er");
    // The head has seven characters, so "er" starts at index 5 at the latest and both characters
    // are there to erase.
    strHead.erase(posEr != std::wstring::npos ? posEr : 0, 2);
    strVersion = std::move(strHead);
    return true;
}

bool HasBinExtension(std::wstring_view strName)
{
    constexpr std::wstring_view EXT = L".bin";
    if (strName.size() < EXT.size()) {
        return false;
    }
    const std::wstring_view strTail = strName.substr(strName.size() - EXT.size());
    for (std::size_t i = 0; i < EXT.size(); ++i) {
        wchar_t ch = strTail[i];
        // Only A to Z are folded, so the result does not depend on the locale.
        if (ch >= L'A' && ch <= L'Z') {
            ch = static_cast<wchar_t>(ch - L'A' + L'a');
        }
        if (ch != EXT[i]) {
            return false;
        }
    }
    return true;
}
