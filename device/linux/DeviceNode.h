#pragma once
// Linux-only helpers of the channel, for the Linux channel itself and for
// Linux tools that open a node the way the channel does.

#include <string>

// Opens the node that a channel path leads to, for reading and writing:
// an interface path of the installed source or of a present usblp device
// opens its node; any other path is opened as it stands, by the installed
// source's open hook when the node is the source's (device/InterfaceSource.h),
// else as a device node. -1 when nothing can be opened, with errno saying why (ENODEV: no node for an
// interface path). *pstrNode, when given, gets what was opened.
int OpenDeviceNode(const std::wstring& strPath, std::string* pstrNode = nullptr);

// The udev rule the Debian package installs: it gives the user at the
// local seat access to the machine's node.
inline constexpr const char* QUELT_UDEV_RULE = "/usr/lib/udev/rules.d/70-quelt.rules";

// The /dev node of the present usblp device whose interface path is
// strInterface; empty when there is none.
std::string UdevNodeFor(const std::wstring& strInterface);
