#include "app/PackageSource.h"

#include "app/AppPlatform.h"
#include "base/AppState.h"
#include "update/FirmwareFile.h"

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
    }
    return 0;
}
