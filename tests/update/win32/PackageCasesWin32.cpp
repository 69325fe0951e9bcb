// The package table's Windows case: a device name in the package folder
// opens the device, which is no package.

#include "tests/update/PackageCases.h"

std::vector<SPackageCase> PlatformPackageCases()
{
    return {
        {"device_name",
         [](const CTempDir& dir) { return dir.Path() / "NUL"; },
         false,
         L"[ERROR] Failed to open file.\n",
         0,
         {}},
    };
}
