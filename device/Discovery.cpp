/*
 * Finds the one machine among the USB printer-class interfaces by the ids in their path text.
 * FindDevicePath asks ListMachinePaths, which takes the raw list from the installed source or the
 * platform and keeps the paths that pass the vendor and product tests. Those tests read fixed
 * character positions, so they must stay in step with the layout that MakeInterfacePath builds.
 */
#include "device/Discovery.h"

#include "device/DevicePlatform.h"
#include "device/ErrorMessage.h"
#include "device/InterfaceSource.h"
#include "device/MachineProfile.h"

#include <cwchar>
#include <string_view>

namespace {

// Must stay lower case, since HasAt folds only the path. Its 12 characters put the vendor digits
// at 12 to 15, "&" at 16, "pid_" at 17 to 20 and the product digits at 21 to 24, so a path with
// both ids has at least 25.
constexpr std::wstring_view PREFIX = L"\\\\?\\usb#vid_";
constexpr std::size_t POS_VENDOR = 12;
constexpr std::size_t POS_PID = 17;
constexpr std::size_t POS_PRODUCT = 21;
constexpr std::size_t CCH_WITH_PRODUCT = 25;

wchar_t LowerAscii(wchar_t ch)
{
    return ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch - L'A' + L'a') : ch;
}

bool HasAt(const std::wstring& strPath, std::size_t nPos, std::wstring_view strWhat)
{
    if (strPath.size() < nPos + strWhat.size()) {
        return false;
    }
    for (std::size_t i = 0; i < strWhat.size(); ++i) {
        if (LowerAscii(strPath[nPos + i]) != strWhat[i]) {
            return false;
        }
    }
    return true;
}

// The four characters at nPos (fewer at the end) scanned as "%x": 0 when
// no digit can be read.
std::uint32_t ReadHexId(const std::wstring& strPath, std::size_t nPos)
{
    if (nPos >= strPath.size()) {
        return 0;
    }
    // Scanning stops at the first character that is not a hex digit, so "12g4" yields 0x12.
    const std::wstring strField = strPath.substr(nPos, 4);
    unsigned int nValue = 0;
    if (std::swscanf(strField.c_str(), L"%x", &nValue) != 1) {
        return 0;
    }
    return nValue;
}

}  // namespace

std::wstring MakeInterfacePath(std::wstring_view strVendor, std::wstring_view strProduct, std::wstring_view strInstance)
{
    std::wstring strPath(PREFIX);
    strPath.append(strVendor).append(L"&pid_").append(strProduct).append(L"#").append(strInstance);
    strPath.append(L"#").append(USBPRINT_CLASS_TEXT);
    return strPath;
}

void CutInterfacePath(std::wstring& strPath)
{
    if (strPath.size() > CCH_INTERFACE_PATH_MAX) {
        strPath.resize(CCH_INTERFACE_PATH_MAX);
    }
}

// Rejects a path only where the layout matches and the id differs. A path without the prefix
// passes both tests; one with the prefix but no "pid_" in its place is judged by its vendor alone.
bool PassesUsbFilter(const std::wstring& strPath, std::uint32_t dwVendorId, std::uint32_t dwProductId)
{
    const bool bPrefix = HasAt(strPath, 0, PREFIX);
    if (dwVendorId != 0 && bPrefix && ReadHexId(strPath, POS_VENDOR) != dwVendorId) {
        return false;
    }
    if (dwProductId != 0) {
        if (strPath.size() < CCH_WITH_PRODUCT || !bPrefix || !HasAt(strPath, POS_PID, L"pid_")) {
            return true;
        }
        return ReadHexId(strPath, POS_PRODUCT) == dwProductId;
    }
    return true;
}

std::vector<std::wstring> FilterUsbPaths(const std::vector<std::wstring>& listRaw, std::uint32_t dwVendorId,
                                         std::uint32_t dwProductId)
{
    std::vector<std::wstring> listKept;
    for (const std::wstring& strPath : listRaw) {
        if (PassesUsbFilter(strPath, dwVendorId, dwProductId)) {
            listKept.push_back(strPath);
        }
    }
    return listKept;
}

std::vector<std::wstring> ListInterfacePaths()
{
    IInterfaceSource* pSource = GetInterfaceSource();
    if (pSource == nullptr) {
        return EnumDeviceInterfaces();
    }
    std::vector<std::wstring> listPaths = pSource->ListInterfaces();
    for (std::wstring& strPath : listPaths) {
        CutInterfacePath(strPath);
    }
    return listPaths;
}

std::vector<std::wstring> ListMachinePaths()
{
    return FilterUsbPaths(ListInterfacePaths(), MACHINE_VENDOR_ID, MACHINE_PRODUCT_ID);
}

bool FindDevicePath(wchar_t (&szPath)[CCH_MAX_PATH])
{
    const std::vector<std::wstring> listPaths = ListMachinePaths();
    // Two matches fail just like none, so the function either returns true or throws.
    if (listPaths.size() != 1) {
        throw CErrorMessage(MSG_DEVICE_NOT_FOUND);
    }
    const std::wstring& strPath = listPaths.front();
    // Stored paths are cut to 255 characters, so the copy always fits.
    const std::size_t cch = strPath.size() < CCH_MAX_PATH - 1 ? strPath.size() : CCH_MAX_PATH - 1;
    strPath.copy(szPath, cch);
    // copy() writes no terminator.
    szPath[cch] = L'\0';
    return true;
}
