// The package name rule against a model written from the rule itself:
// tokens split at "_" with empty pieces dropped, "KORVI" first, an
// 11-character version token second, and the version text cut from its
// 7-character head. Also: "_" in front or a "_" tail never changes the
// outcome, and an accepted name always gives five characters.

#include "fuzz/FuzzCheck.h"

#include "base/linux/Utf8.h"
#include "update/PackageName.h"

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> Tokens(const std::wstring& strName)
{
    std::vector<std::wstring> list;
    std::wstring strPiece;
    for (const wchar_t ch : strName) {
        if (ch == L'_') {
            if (!strPiece.empty()) {
                list.push_back(strPiece);
            }
            strPiece.clear();
        } else {
            strPiece.push_back(ch);
        }
    }
    if (!strPiece.empty()) {
        list.push_back(strPiece);
    }
    return list;
}

bool Model(const std::wstring& strName, std::wstring& strVersion)
{
    const std::vector<std::wstring> list = Tokens(strName);
    if (list.empty() || list[0] != L"KORVI" || list.size() < 2 || list[1].size() != 11) {
        return false;
    }
    const std::wstring strHead = list[1].substr(0, 7);
    strVersion.clear();
    const std::size_t posEr = strHead.find(L"er");
    const std::size_t posCut = posEr == std::wstring::npos ? 0 : posEr;
    for (std::size_t i = 0; i < strHead.size(); ++i) {
        if (i != posCut && i != posCut + 1) {
            strVersion.push_back(strHead[i]);
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    CFuzzInput input(pData, cb);
    const std::uint8_t bShape = input.Byte();
    std::wstring strName = WidenUtf8(input.Rest());
    // Steer some inputs towards the accepted form.
    if ((bShape & 1) != 0) {
        strName.insert(0, L"KORVI_");
    }
    std::wstring strVersion = L"untouched";
    const bool bAccepted = ParsePackageName(strName, strVersion);
    std::wstring strModel;
    FUZZ_CHECK(bAccepted == Model(strName, strModel));
    if (bAccepted) {
        FUZZ_CHECK(strVersion == strModel);
        FUZZ_CHECK(strVersion.size() == CCH_VERSION_TEXT);
    } else {
        FUZZ_CHECK(strVersion == L"untouched");
    }
    // Leading "_" and a "_" tail separate nothing new.
    std::wstring strOther;
    FUZZ_CHECK(ParsePackageName(L"__" + strName, strOther) == bAccepted);
    if (bAccepted) {
        FUZZ_CHECK(strOther == strVersion);
        FUZZ_CHECK(ParsePackageName(strName + L"_old.bin", strOther) && strOther == strVersion);
    }
    return 0;
}
