#pragma once
// A stand-in for the platform's list of USB printer-class interfaces.
//
// A program that runs against a simulated machine (the tests, the demo)
// installs a source: discovery then lists the source's interface paths
// instead of the platform's, and CUsbDevice::Open opens the node the
// source names for such a path. Without a source, the platform is used.

#include <string>
#include <vector>

class IInterfaceSource {
public:
    virtual ~IInterfaceSource() = default;
    // The present interface paths, in enumeration order.
    virtual std::vector<std::wstring> ListInterfaces() = 0;
    // The node that opening strInterface reaches: a path the platform's
    // open takes (a local socket or device node on Linux, a named pipe on
    // Windows). Empty when strInterface is not one of this source's paths.
    virtual std::wstring NodeFor(const std::wstring& strInterface) = 0;
};

// Installs pSource (not owned; nullptr goes back to the platform). Install
// before the update runs and keep the source alive while it is installed.
void SetInterfaceSource(IInterfaceSource* pSource) noexcept;
IInterfaceSource* GetInterfaceSource() noexcept;

// The node to open for a path: the source's node when it knows the path,
// otherwise the path itself (the platform maps interface paths further).
std::wstring SourceNodeFor(const std::wstring& strPath);
