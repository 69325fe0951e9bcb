#pragma once
// Asking the machine for its firmware version and comparing it with the
// package's.

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/Tunable.h"

// The query and the reply.
inline constexpr char VERSION_QUERY[] = "FG";
inline constexpr std::uint32_t CB_VERSION_REPLY = 256;
inline constexpr std::uint32_t VERSION_REPLY_TIMEOUT_MS = 5000;
// The reply time in use: VERSION_REPLY_TIMEOUT_MS unless a test or the demo
// shortened it.
inline CTunableMs g_VersionReplyTimeout{VERSION_REPLY_TIMEOUT_MS};

enum class EVersionReply {
    Invalid,   // too short, or not the model word and a space at the start
    Older,     // the machine's version is below the package's
    UpToDate,  // the machine has the package's version or a later one
};

// Judges a reply text against the package version text (such as "V1.20").
// Valid replies have at least CCH_MACHINE_REPLY_MIN characters (zero
// characters count) and begin with MACHINE_REPLY_HEAD, the model word and a
// space (device/MachineProfile.h). The version window is the reply after
// that head, as long as the version text. When window and version text
// both read V<digits>.<digits>, the numbers before the dot are compared as
// numbers first (V2.00 is older than V10.0); everything else compares
// ordinally, character codes as zero-terminated texts.
EVersionReply EvaluateVersionReply(std::wstring_view strReply, std::wstring_view strVersion);

// Finds the machine, sends the query (its write bounded by
// g_VersionReplyTimeout too), reads one reply within g_VersionReplyTimeout
// and returns it as text. Raises CErrorMessage when any of it fails; a stop
// requested on stop ends the read at once, as a failed read.
std::wstring QueryDeviceVersion(const std::stop_token& stop = {});

// The version a reply reports, as long as the package version text (such
// as "V1.20"); empty for an invalid reply.
std::wstring ReplyVersionText(std::wstring_view strReply, std::wstring_view strVersion);

// Finds the machine, sends the query (its write bounded by
// g_VersionReplyTimeout too), reads one reply within g_VersionReplyTimeout and compares it with the state's
// m_szFirmwareVer. 1: up to date (*pnError 0); 0 with *pnError 0: older; 0 with *pnError 1: the check failed, its
// message went to DebugOutput. pnError may be null.
int CheckDeviceVersion(int* pnError);
