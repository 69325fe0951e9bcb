// Reply decoding and the version-reply evaluation. Decoding keeps one
// character per byte (ASCII with its own code); a reply is invalid exactly
// when it is shorter than 13 characters or does not begin with "KORVI ";
// a version always equals itself; and of two different full windows, one
// is older than the other exactly when the other is not older than it.

#include "fuzz/FuzzCheck.h"

#include "update/UpdatePlatform.h"
#include "update/VersionCheck.h"

#include <string>

namespace {

std::wstring Latin1(std::string_view str)
{
    std::wstring strText;
    for (const char ch : str) {
        strText.push_back(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
    }
    return strText;
}

// A valid reply that carries strVersion as its window, padded to 13.
std::wstring ReplyWith(const std::wstring& strVersion)
{
    std::wstring strReply = L"KORVI " + strVersion;
    while (strReply.size() < 13) {
        strReply.push_back(L' ');
    }
    return strReply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    CFuzzInput input(pData, cb);
    const std::uint8_t bShape = input.Byte();
    const std::wstring strVersion = Latin1(input.Field());
    std::string strBytes(input.Rest());
    if ((bShape & 1) != 0) {
        strBytes.insert(0, "KORVI ");
    }
    const auto* pBytes = reinterpret_cast<const std::uint8_t*>(strBytes.data());
    const auto dwCount = static_cast<std::uint32_t>(strBytes.size());

    const std::wstring strReply = DecodeReplyText(pBytes, dwCount);
    FUZZ_CHECK(strReply.size() == strBytes.size());
    for (std::size_t i = 0; i < strBytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(strBytes[i]);
        if (b < 0x80) {
            FUZZ_CHECK(strReply[i] == static_cast<wchar_t>(b));
        }
    }

    const EVersionReply eOutcome = EvaluateVersionReply(strReply, strVersion);
    const bool bValidForm = strReply.size() >= 13 && strReply.compare(0, 6, L"KORVI ") == 0;
    FUZZ_CHECK((eOutcome == EVersionReply::Invalid) == !bValidForm);

    // A version always equals itself.
    FUZZ_CHECK(EvaluateVersionReply(ReplyWith(strVersion), strVersion) == EVersionReply::UpToDate);

    // Two different full windows without zero characters: exactly one is
    // the older.
    if (bValidForm && strVersion.find(L'\0') == std::wstring::npos) {
        const std::wstring strWindow = strReply.substr(6, strVersion.size());
        if (strWindow.size() == strVersion.size() && strWindow.find(L'\0') == std::wstring::npos &&
            strWindow != strVersion) {
            const bool bOlder = eOutcome == EVersionReply::Older;
            const bool bReverseOlder = EvaluateVersionReply(ReplyWith(strVersion), strWindow) == EVersionReply::Older;
            FUZZ_CHECK(bOlder != bReverseOlder);
        }
    }
    return 0;
}
