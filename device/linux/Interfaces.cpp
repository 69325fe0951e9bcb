/*
 * Lists USB printers through udev under Windows-style interface paths, and turns such a path back
 * into something that can be opened. Listing and lookup share one scan, so a path handed out
 * earlier is found again by building the same text afresh; nothing is cached between calls.
 * Opening first maps the path through SourceNodeFor, then takes the result as an interface path to
 * look up or as a plain file name, which may also be a local socket.
 */
#include "device/Discovery.h"

#include "app/linux/Utf8.h"
#include "device/Device.h"
#include "device/InterfaceSource.h"

#include <fcntl.h>
#include <libudev.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Two overloads let one deleter type serve both the context and the enumerator.
struct UdevFree {
    void operator()(udev* p) const noexcept { udev_unref(p); }
    void operator()(udev_enumerate* p) const noexcept { udev_enumerate_unref(p); }
};

constexpr const wchar_t* USBPRINT_CLASS = L"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

struct SUsbPrinter {
    std::wstring strInterface;
    std::string strNode;
};

// An attribute the device lacks reads as an empty string, which the serial fallback relies on.
std::wstring Attr(udev_device* pDevice, const char* pszName)
{
    const char* psz = udev_device_get_sysattr_value(pDevice, pszName);
    return psz != nullptr ? WidenUtf8(psz) : std::wstring();
}

// Every present usblp device under a USB device, with its interface path
// in the Windows form and its /dev node, in udev's enumeration order.
std::vector<SUsbPrinter> ListUsbPrinters()
{
    std::vector<SUsbPrinter> list;
    std::unique_ptr<udev, UdevFree> pUdev(udev_new());
    if (!pUdev) {
        return list;
    }
    std::unique_ptr<udev_enumerate, UdevFree> pEnum(udev_enumerate_new(pUdev.get()));
    // A failed scan gives the same empty list as no printer at all.
    if (!pEnum || udev_enumerate_add_match_subsystem(pEnum.get(), "usbmisc") < 0 ||
        udev_enumerate_scan_devices(pEnum.get()) < 0) {
        return list;
    }
    udev_list_entry* pEntry = nullptr;
    udev_list_entry_foreach(pEntry, udev_enumerate_get_list_entry(pEnum.get()))
    {
        udev_device* pDevice = udev_device_new_from_syspath(pUdev.get(), udev_list_entry_get_name(pEntry));
        if (pDevice == nullptr) {
            continue;
        }
        const char* pszSysName = udev_device_get_sysname(pDevice);
        const char* pszNode = udev_device_get_devnode(pDevice);
        // usbmisc also holds other classes (hiddev and the like).
        if (pszSysName != nullptr && std::strncmp(pszSysName, "lp", 2) == 0 && pszNode != nullptr) {
            // The parent is owned by its child.
            udev_device* pUsb = udev_device_get_parent_with_subsystem_devtype(pDevice, "usb", "usb_device");
            if (pUsb != nullptr) {
                std::wstring strInstance = Attr(pUsb, "serial");
                if (strInstance.empty()) {
                    const char* pszUsbName = udev_device_get_sysname(pUsb);
                    strInstance = pszUsbName != nullptr ? WidenUtf8(pszUsbName) : WidenUtf8(pszSysName);
                }
                std::wstring strPath = L"\\\\?\\usb#vid_" + Attr(pUsb, "idVendor") + L"&pid_" +
                                       Attr(pUsb, "idProduct") + L"#" + strInstance + L"#" + USBPRINT_CLASS;
                if (strPath.size() > CCH_INTERFACE_PATH_MAX) {
                    strPath.resize(CCH_INTERFACE_PATH_MAX);
                }
                list.push_back({std::move(strPath), pszNode});
            }
        }
        // This also ends pUsb and the borrowed name strings; the list already holds its own
        // copies.
        udev_device_unref(pDevice);
    }
    return list;
}

int OpenLocalSocket(const std::string& strPath)
{
    sockaddr_un addr{};
    // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 bytes pass and 108
    // are refused.
    if (strPath.size() >= sizeof addr.sun_path) {
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, strPath.c_str(), strPath.size() + 1);
    // SOCK_SEQPACKET keeps message boundaries, and the listening side must use the same type for
    // connect to succeed.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::vector<std::wstring> EnumDeviceInterfaces()
{
    std::vector<std::wstring> listPaths;
    for (SUsbPrinter& printer : ListUsbPrinters()) {
        listPaths.push_back(std::move(printer.strInterface));
    }
    return listPaths;
}

// Scans anew on each call; the first match wins, and an empty result means no present printer has
// this path.
std::string UdevNodeFor(const std::wstring& strInterface)
{
    for (SUsbPrinter& printer : ListUsbPrinters()) {
        if (printer.strInterface == strInterface) {
            return std::move(printer.strNode);
        }
    }
    return {};
}

// The caller owns the returned descriptor; -1 means failure.
int OpenDeviceNode(const std::wstring& strPath)
{
    if (strPath.empty()) {
        return -1;
    }
    const std::wstring strNode = SourceNodeFor(strPath);
    std::string strFile;
    // rfind from position 0 is a prefix test: it matches only at the very start.
    if (strNode.rfind(L"\\\\?\\", 0) == 0) {
        strFile = UdevNodeFor(strNode);
        if (strFile.empty()) {
            return -1;
        }
    } else {
        strFile = NarrowUtf8(strNode);
    }
    int fd;
    do {
        fd = ::open(strFile.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    // open on a Unix socket file fails with ENXIO, but so can a device node, so stat decides
    // whether to connect instead.
    if (fd < 0 && errno == ENXIO) {
        struct stat st {};
        if (::stat(strFile.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            fd = OpenLocalSocket(strFile);
        }
    }
    return fd;
}
