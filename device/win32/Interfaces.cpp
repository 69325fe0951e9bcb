/*
 * Lists the present USB printer interfaces through SetupAPI, asking for each path twice: first for
 * its size, then for its text. An interface that fails on the way is passed over, so one bad entry
 * does not end the listing.
 */
#include "device/Discovery.h"

#include <windows.h>
#include <setupapi.h>

#include <cstddef>
#include <memory>

namespace {

// GUID_DEVINTERFACE_USBPRINT
constexpr GUID USBPRINT_CLASS = {0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

// HDEVINFO is a plain void pointer, so a unique_ptr to void can own it.
struct DevInfoCloser {
    void operator()(HDEVINFO hInfo) const noexcept { ::SetupDiDestroyDeviceInfoList(hInfo); }
};

} // namespace

std::vector<std::wstring> EnumDeviceInterfaces()
{
    std::vector<std::wstring> listPaths;
    HDEVINFO hRaw = ::SetupDiGetClassDevsW(&USBPRINT_CLASS, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // Failure is INVALID_HANDLE_VALUE, not null, so it must be caught before the unique_ptr takes
    // over.
    if (hRaw == INVALID_HANDLE_VALUE) {
        return listPaths;
    }
    std::unique_ptr<void, DevInfoCloser> hInfo(hRaw);
    for (DWORD dwIndex = 0;; ++dwIndex) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        // Running past the last index ends the loop, as does any other failure.
        if (!::SetupDiEnumDeviceInterfaces(hRaw, nullptr, &USBPRINT_CLASS, dwIndex, &data)) {
            break;
        }
        DWORD cbDetail = 0;
        ::SetupDiGetDeviceInterfaceDetailW(hRaw, &data, nullptr, 0, &cbDetail, nullptr);
        // No size, or less than the fixed part: pass the interface over.
        if (cbDetail < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
            continue;
        }
        std::unique_ptr<std::byte[]> pBlock(new (std::nothrow) std::byte[cbDetail]());
        if (!pBlock) {
            continue;
        }
        auto* pDetail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(pBlock.get());
        // SetupAPI expects the size of the fixed structure here, not cbDetail, the size of the
        // whole block.
        pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!::SetupDiGetDeviceInterfaceDetailW(hRaw, &data, pDetail, cbDetail, nullptr, nullptr)) {
            continue;
        }
        std::wstring strPath(pDetail->DevicePath);
        if (strPath.size() > CCH_INTERFACE_PATH_MAX) {
            strPath.resize(CCH_INTERFACE_PATH_MAX);
        }
        listPaths.push_back(std::move(strPath));
    }
    return listPaths;
}
