#include "app/PackageSource.h"

#include "app/AppPlatform.h"
#include "base/AppState.h"
#include "base/BasePlatform.h"
#include "base/Limits.h"
#include "update/FirmwareFile.h"
#include "update/PackageName.h"
#include "update/UpdatePlatform.h"

EPickRefusal WhyRefused(const std::wstring& strPath)
{
    const std::size_t posName = strPath.find_last_of(PATH_SEPARATOR);
    const std::size_t cchFolder = posName == std::wstring::npos ? 0 : posName + 1;
    // The path and the folder's "*.bin" pattern, each with its terminator.
    if (strPath.size() + 1 > CCH_MAX_PATH || cchFolder + 6 > CCH_MAX_PATH) {
        return EPickRefusal::PathLength;
    }
    std::wstring strVersion;
    if (!ParsePackageName(std::wstring_view(strPath).substr(cchFolder), strVersion)) {
        return EPickRefusal::Name;
    }
    if (std::uint64_t qwSize = 0; PackageFileSize(strPath.c_str(), qwSize) && qwSize > CB_PACKAGE_MAX) {
        return EPickRefusal::TooLarge;
    }
    return EPickRefusal::NotAFile;
}

SRefusalText RefusalText(EPickRefusal eWhy, const std::wstring& strPath)
{
    const std::size_t posName = strPath.find_last_of(PATH_SEPARATOR);
    const std::wstring strName = posName == std::wstring::npos ? strPath : strPath.substr(posName + 1);
    SRefusalText text;
    switch (eWhy) {
    case EPickRefusal::Name:
        text.strText =
            L"\u201C" + strName + L"\u201D is not a firmware package: a package's name has the form KORVI_Ver1.20.bin.";
        break;
    case EPickRefusal::PathLength:
        text.strText = L"The path of this file is too long: it has " + std::to_wstring(strPath.size()) +
                       L" characters, and at most " + std::to_wstring(CCH_MAX_PATH - 1) +
                       L" fit. Move the package into a folder with a shorter path.";
        break;
    case EPickRefusal::TooLarge: {
        std::uint64_t qwSize = 0;
        PackageFileSize(strPath.c_str(), qwSize);
        text.strText = L"\u201C" + strName + L"\u201D is too large for a firmware package: it has " +
                       std::to_wstring(qwSize) + L" bytes, and a package has at most " +
                       std::to_wstring(CB_PACKAGE_MAX >> 20) + L" MiB.";
        break;
    }
    case EPickRefusal::NotAFile:
        text.strText = L"\u201C" + strName + L"\u201D cannot be read as a file.";
        break;
    }
    text.strAdvice = L"Choose another file, or end the program.";
    return text;
}

CPackageSource::CPackageSource(bool bNamed, std::wstring strPackage, std::wstring strFolder)
    : m_bNamed(bNamed), m_strPackage(std::move(strPackage)), m_strFolder(std::move(strFolder))
{
}

int CPackageSource::FindFirmware()
{
    CAppState& state = CAppState::Get();
    if (m_bNamed) {
        return FindFirmwareFileAt(m_strPackage.c_str(), state);
    }
    if (m_strFolder.empty() ? FindFirmwareFile() : FindFirmwareFileIn(m_strFolder.c_str(), state)) {
        return 1;
    }
    std::wstring strChosen;
    while (ChoosePackageFile(strChosen)) {
        if (FindFirmwareFileAt(strChosen.c_str(), state)) {
            return 1;
        }
        // A pick refused in silence would only bring the chooser back.
        if (!ExplainRefusedPick(WhyRefused(strChosen), strChosen)) {
            return 0;
        }
    }
    return 0;
}
