/*
 * Asks the connected machine for its version and judges the answer against the package's.
 * QueryDeviceVersion finds and opens the machine anew on each call, writes the query and returns
 * the reply as text. EvaluateVersionReply checks the head of that text, cuts out as many
 * characters as the package version has and lets CompareVersions order the two; ReplyVersionText
 * returns the same cut. CheckDeviceVersion joins the steps for a caller that wants result numbers
 * instead of a CErrorMessage.
 */
#include "update/VersionCheck.h"

#include "base/BasePlatform.h"
#include "base/AppState.h"
#include "device/Device.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "device/MachineProfile.h"
#include "update/UpdateMessages.h"
#include "update/UpdatePlatform.h"

#include <chrono>
#include <optional>
#include <type_traits>

namespace {

// The text up to its first zero character, as a zero-terminated text reads.
std::wstring_view UpToZero(std::wstring_view str)
{
    const std::size_t nZero = str.find(L'\0');
    return nZero == std::wstring_view::npos ? str : str.substr(0, nZero);
}

// Ordinal comparison of zero-terminated texts by unsigned character codes.
int CompareOrdinal(std::wstring_view strA, std::wstring_view strB)
{
    strA = UpToZero(strA);
    strB = UpToZero(strB);
    const std::size_t n = strA.size() < strB.size() ? strA.size() : strB.size();
    for (std::size_t i = 0; i < n; ++i) {
        // wchar_t is signed on some platforms; going through its unsigned type keeps high
        // character codes above the low ones everywhere.
        const auto chA = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(strA[i]));
        const auto chB = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(strB[i]));
        if (chA != chB) {
            return chA < chB ? -1 : 1;
        }
    }
    return strA.size() == strB.size() ? 0 : (strA.size() < strB.size() ? -1 : 1);
}

struct SNumberedVersion {
    std::wstring_view strMajor;  // digits, leading zeros dropped
    std::wstring_view strRest;   // what follows the dot
};

bool IsDigit(wchar_t ch)
{
    return ch >= L'0' && ch <= L'9';
}

// "V<digits>.<digits>" split at the dot; nothing for any other form.
std::optional<SNumberedVersion> ParseNumbered(std::wstring_view str)
{
    if (str.size() < 4 || str[0] != L'V') {
        return std::nullopt;
    }
    const std::size_t nDot = str.find(L'.');
    // Digits are needed on both sides of the dot: V.12 and V12. are both refused here.
    if (nDot == std::wstring_view::npos || nDot < 2 || nDot + 1 >= str.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < str.size(); ++i) {
        // Only the first dot is exempt, so V1.2.3 is refused as well.
        if (i != nDot && !IsDigit(str[i])) {
            return std::nullopt;
        }
    }
    std::wstring_view strMajor = str.substr(1, nDot - 1);
    while (strMajor.size() > 1 && strMajor.front() == L'0') {
        strMajor.remove_prefix(1);
    }
    return SNumberedVersion{strMajor, str.substr(nDot + 1)};
}

int CompareVersions(std::wstring_view strWindow, std::wstring_view strVersion)
{
    const auto window = ParseNumbered(UpToZero(strWindow));
    const auto version = ParseNumbered(UpToZero(strVersion));
    if (window && version) {
        // Longer digit runs (without leading zeros) are larger numbers.
        if (window->strMajor.size() != version->strMajor.size()) {
            return window->strMajor.size() < version->strMajor.size() ? -1 : 1;
        }
        if (const int n = CompareOrdinal(window->strMajor, version->strMajor); n != 0) {
            return n;
        }
        return CompareOrdinal(window->strRest, version->strRest);
    }
    return CompareOrdinal(strWindow, strVersion);
}

}  // namespace

EVersionReply EvaluateVersionReply(std::wstring_view strReply, std::wstring_view strVersion)
{
    // A matching head also proves that the reply is at least as long as the head, so the substr
    // calls that start behind it cannot throw.
    if (strReply.size() < CCH_MACHINE_REPLY_MIN ||
        strReply.substr(0, MACHINE_REPLY_HEAD.size()) != MACHINE_REPLY_HEAD) {
        return EVersionReply::Invalid;
    }
    strVersion = UpToZero(strVersion);
    // For V1.20 the window is the five characters after the head; whatever the reply holds beyond
    // them does not count. An empty strVersion gives an empty window, which compares as equal.
    const std::wstring_view strWindow = strReply.substr(MACHINE_REPLY_HEAD.size(), strVersion.size());
    return CompareVersions(strWindow, strVersion) < 0 ? EVersionReply::Older : EVersionReply::UpToDate;
}

std::wstring ReplyVersionText(std::wstring_view strReply, std::wstring_view strVersion)
{
    if (EvaluateVersionReply(strReply, strVersion) == EVersionReply::Invalid) {
        return {};
    }
    return std::wstring(UpToZero(strReply.substr(MACHINE_REPLY_HEAD.size(), UpToZero(strVersion).size())));
}

std::wstring QueryDeviceVersion(const std::stop_token& stop)
{
    wchar_t szPath[CCH_MAX_PATH] = {};
    FindDevicePath(szPath);
    CUsbChannel device;
    if (!device.Open(szPath)) {
        throw CErrorMessage(std::wstring(MSG_DEVICE_OPEN) + device.OpenFailureText());
    }
    // The check holds the window's thread: a machine that takes nothing
    // may freeze it no longer than one that does not answer.
    device.m_msWriteBound = std::chrono::milliseconds(g_VersionReplyTimeout.Get());
    if (!device.Write(VERSION_QUERY, sizeof VERSION_QUERY - 1)) {
        throw CErrorMessage(MSG_DEVICE_WRITE);
    }
    // The stop callback below is declared after device and so is destroyed first: no abort can
    // reach a channel that is already gone.
    device.m_dwReadTimeout = g_VersionReplyTimeout.Get();
    // The abort stays pending, so a stop before the read ends it too.
    const std::stop_callback abort(stop, [&device] { device.Abort(); });
    std::uint8_t reply[CB_VERSION_REPLY] = {};
    std::uint32_t dwCount = 0;
    if (!device.Read(reply, CB_VERSION_REPLY, &dwCount)) {
        throw CErrorMessage(MSG_DEVICE_READ);
    }
    return DecodeReplyText(reply, dwCount);
}

// Returns 1 when the machine has the package's version or a newer one, otherwise 0. With 0,
// *pnError tells an older version (0) from a failed query or an invalid reply (1). pnError may be
// null. Exceptions other than CErrorMessage pass through to the caller.
int CheckDeviceVersion(int* pnError)
{
    int nIgnored = 0;
    int& nError = pnError != nullptr ? *pnError : nIgnored;
    nError = 0;
    try {
        switch (EvaluateVersionReply(QueryDeviceVersion(), CAppState::Get().m_szFirmwareVer)) {
        case EVersionReply::Older:
            return 0;
        case EVersionReply::UpToDate:
            return 1;
        case EVersionReply::Invalid:
            break;
        }
        DebugOutput(MSG_INVALID_VERSION);
    } catch (const CErrorMessage& error) {
        DebugOutput(error.Text());
    }
    nError = 1;
    return 0;
}
