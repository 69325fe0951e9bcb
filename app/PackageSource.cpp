/*
 * Finds the package for the wizard's first step and works out why a pick was refused. FindFirmware
 * tries the named file or the folder search, then loops over the chooser. Each pick goes to
 * FindFirmwareFileAt with the shared CAppState, and only when that fails does WhyRefused examine
 * the path to select the message.
 */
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
    // Length of the folder part with its separator, 3 for "/a/b.bin"; 0 makes the whole path the
    // name.
    const std::size_t cchFolder = posName == std::wstring::npos ? 0 : posName + 1;
    // The path and the folder's "*.bin" pattern, each with its terminator.
    if (strPath.size() + 1 > CCH_MAX_PATH || cchFolder + 6 > CCH_MAX_PATH) {
        return EPickRefusal::PathLength;
    }
    std::wstring strVersion;
    if (!ParsePackageName(std::wstring_view(strPath).substr(cchFolder), strVersion)) {
        return EPickRefusal::Name;
    }
    // A size that cannot be read falls through to NotAFile.
    if (std::uint64_t qwSize = 0; PackageFileSize(strPath.c_str(), qwSize) && qwSize > CB_PACKAGE_MAX) {
        return EPickRefusal::TooLarge;
    }
    return EPickRefusal::NotAFile;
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
    // Kept across rounds, so the chooser reopens in the refused pick's folder.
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
