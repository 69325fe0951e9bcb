#pragma once
// A stand-in for the platform's list of USB printer-class interfaces.
//
// A program that runs against a simulated machine (the tests, the demo)
// installs a source: discovery then lists the source's interface paths
// instead of the platform's, and the channel opens the node the source
// names for such a path, through the source's open hook where the
// platform's own open cannot reach it. Without a source, the platform is
// used.

#include <optional>
#include <string>
#include <vector>

class IInterfaceSource {
public:
    virtual ~IInterfaceSource() = default;
    // The present interface paths, in enumeration order.
    virtual std::vector<std::wstring> ListInterfaces() = 0;
    // The node that opening strInterface reaches: a path the platform's
    // open takes (a device node on Linux, a named pipe on Windows) or the
    // open hook takes. Empty when strInterface is not one of this source's
    // paths.
    virtual std::wstring NodeFor(const std::wstring& strInterface) = 0;
    // The open hook, asked by the Linux channel before it opens a node
    // itself (a Windows channel opens every node, named pipes included,
    // with the system's own open): the descriptor of strNode opened for
    // reading and writing, which the channel then owns, or minus the error
    // number when it cannot be opened. Nothing when strNode is not one of
    // this source's nodes: the platform opens it.
    virtual std::optional<int> OpenNode(const std::wstring& /*strNode*/) { return std::nullopt; }
};

// Installs pSource (not owned; nullptr goes back to the platform). Install
// before the update runs and keep the source alive while it is installed.
void SetInterfaceSource(IInterfaceSource* pSource) noexcept;
IInterfaceSource* GetInterfaceSource() noexcept;

// The node to open for a path: the source's node when it knows the path,
// otherwise the path itself (the platform maps interface paths further).
std::wstring SourceNodeFor(const std::wstring& strPath);

// The installed source's open hook for strNode; nothing without a source.
std::optional<int> SourceOpenNode(const std::wstring& strNode);
