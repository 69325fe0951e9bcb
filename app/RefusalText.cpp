/*
 * Builds the message for a refused pick: a sentence that depends on the reason, and advice that is
 * the same for each. The reason is taken as given and not checked again.
 */
#include "app/RefusalText.h"

#include <cstdint>

#include "base/BasePlatform.h"
#include "base/Limits.h"
#include "device/MachineProfile.h"
#include "update/FirmwareFile.h"
#include "update/UpdatePlatform.h"

SRefusalText RefusalText(EPickRefusal eWhy, const std::wstring& strPath)
{
    const std::size_t posName = strPath.find_last_of(PATH_SEPARATOR);
    const std::wstring strName = posName == std::wstring::npos ? strPath : strPath.substr(posName + 1);
    SRefusalText text;
    switch (eWhy) {
    case EPickRefusal::Name:
        text.strText = L"\u201C" + strName + L"\u201D is not a firmware package: a package's name has the form " +
                       std::wstring(MACHINE_MODEL) + L"_Ver1.20.bin.";
        break;
    case EPickRefusal::PathLength:
        // CCH_MAX_PATH counts the terminator and the number shown does not: 260 is shown as 259.
        text.strText = L"The path of this file is too long: it has " + std::to_wstring(strPath.size()) +
                       L" characters, and at most " + std::to_wstring(CCH_MAX_PATH - 1) +
                       L" fit. Move the package into a folder with a shorter path.";
        break;
    case EPickRefusal::TooLarge: {
        // EPickRefusal carries only the reason, so the size is asked for again here.
        std::uint64_t qwSize = 0;
        PackageFileSize(strPath.c_str(), qwSize);
        // The shift by 20 turns bytes into whole MiB, rounding down: a limit of 67108864 would
        // read as 64.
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
