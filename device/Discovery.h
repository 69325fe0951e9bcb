#pragma once
// Finding the one cutting machine among the USB printer-class interfaces.
//
// Interface paths have the Windows form
//   \\?\usb#vid_<vendor>&pid_<product>#<instance>#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}
// on both platforms; on Linux they are made from the usblp devices. The
// machine's ids are its profile's (device/MachineProfile.h).

#include "base/Limits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A stored interface path holds at most this many characters; longer ones
// are cut, and everything after discovery sees the cut form.
inline constexpr std::size_t CCH_INTERFACE_PATH_MAX = 255;

// The device interface class of USB printers, as interface paths end.
inline constexpr const wchar_t* USBPRINT_CLASS_TEXT = L"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// The interface path of a USB printer-class interface:
// \\?\usb#vid_<strVendor>&pid_<strProduct>#<strInstance>#<class>, the ids
// as four hexadecimal digits. Not cut.
std::wstring MakeInterfacePath(std::wstring_view strVendor, std::wstring_view strProduct,
                               std::wstring_view strInstance);

// Cuts a path to CCH_INTERFACE_PATH_MAX characters, as discovery stores it.
void CutInterfacePath(std::wstring& strPath);

// What discovery lists: the installed interface source's paths (cut like
// the platform's) when a source is installed, else EnumDeviceInterfaces().
std::vector<std::wstring> ListInterfacePaths();

// The vendor and product tests of the channel filter, for one path. A zero
// id switches its test off.
bool PassesUsbFilter(const std::wstring& strPath, std::uint32_t dwVendorId, std::uint32_t dwProductId);

// The filter over a given list, keeping order.
std::vector<std::wstring> FilterUsbPaths(const std::vector<std::wstring>& listRaw, std::uint32_t dwVendorId,
                                         std::uint32_t dwProductId);

// The present machines' interface paths: ListInterfacePaths() through the
// filter with the machine's ids, in enumeration order.
std::vector<std::wstring> ListMachinePaths();

// Copies the path of the one present machine into szPath and returns true.
// Raises CErrorMessage(MSG_DEVICE_NOT_FOUND) when there is none or more
// than one. Opens nothing.
bool FindDevicePath(wchar_t (&szPath)[CCH_MAX_PATH]);
