#pragma once
// Where the wizard's first step takes the package from: the file named on
// the command line when there is one; otherwise the one package beside the
// program; and when that is not there either, on a platform with a file
// chooser, the file the user picks. Each is judged by the same rules.

#include <string>

#include "app/AppPlatform.h"
#include "app/RefusalText.h"
#include "ui/WizardSteps.h"

// Why a file the rules refused was refused: the path's length first (the
// state's limits), then the name rule, then its size, else it is no
// readable file.
EPickRefusal WhyRefused(const std::wstring& strPath);

class CPackageSource : public CWizardOps {
public:
    // bNamed: a package was named, strPackage (a full path). strFolder:
    // where to look otherwise, ending in a separator; empty for the
    // program's own folder.
    CPackageSource(bool bNamed, std::wstring strPackage, std::wstring strFolder = {});

    // A named package is taken or refused, with no chooser. A pick that is
    // refused is explained, and the chooser opens again unless the user
    // ends there; cancelling either gives 0.
    int FindFirmware() override;

private:
    bool m_bNamed;
    std::wstring m_strPackage;
    std::wstring m_strFolder;
};
