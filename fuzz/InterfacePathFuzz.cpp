// The interface-path filter. No filter (ids 0) lets every path through;
// the list filter keeps exactly the paths the single test passes, in
// order; a path made for given ids passes the filter for those ids and
// fails it for other ones; cutting is idempotent and keeps a prefix.

#include "fuzz/FuzzCheck.h"

#include "base/linux/Utf8.h"
#include "device/Discovery.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Hex4(std::uint32_t dwId)
{
    wchar_t sz[8];
    std::swprintf(sz, 8, L"%04x", static_cast<unsigned>(dwId & 0xFFFF));
    return sz;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    CFuzzInput input(pData, cb);
    const std::uint32_t dwVendor = static_cast<std::uint32_t>(input.Byte() << 8) | input.Byte();
    const std::uint32_t dwProduct = static_cast<std::uint32_t>(input.Byte() << 8) | input.Byte();
    const std::wstring strInstance = WidenUtf8(input.Field());
    std::vector<std::wstring> listPaths;
    for (std::string_view str = input.Field(); !str.empty() || !listPaths.empty(); str = input.Field()) {
        if (str.empty() && listPaths.size() > 8) {
            break;
        }
        listPaths.push_back(WidenUtf8(str));
        if (listPaths.size() > 8) {
            break;
        }
    }

    // The list filter is the single test, in order.
    const std::vector<std::wstring> listKept = FilterUsbPaths(listPaths, dwVendor, dwProduct);
    std::vector<std::wstring> listExpected;
    for (const std::wstring& strPath : listPaths) {
        FUZZ_CHECK(PassesUsbFilter(strPath, 0, 0));
        if (PassesUsbFilter(strPath, dwVendor, dwProduct)) {
            listExpected.push_back(strPath);
        }
    }
    FUZZ_CHECK(listKept == listExpected);

    // A path made for the ids passes for them (and each alone), and a
    // different non-zero id is refused, whatever the instance text.
    if (dwVendor != 0 && dwProduct != 0) {
        const std::wstring strPath = MakeInterfacePath(Hex4(dwVendor), Hex4(dwProduct), strInstance);
        FUZZ_CHECK(PassesUsbFilter(strPath, dwVendor, dwProduct));
        FUZZ_CHECK(PassesUsbFilter(strPath, dwVendor, 0));
        FUZZ_CHECK(PassesUsbFilter(strPath, 0, dwProduct));
        // Another id that still filters (0 would switch the test off).
        const auto Other = [](std::uint32_t dwId) { return dwId == 1 ? 2u : dwId ^ 0x1u; };
        FUZZ_CHECK(!PassesUsbFilter(strPath, Other(dwVendor), dwProduct));
        FUZZ_CHECK(!PassesUsbFilter(strPath, dwVendor, Other(dwProduct)));
        // Cutting keeps the ids, so the cut path still passes.
        std::wstring strCut = strPath;
        CutInterfacePath(strCut);
        FUZZ_CHECK(strCut.size() <= CCH_INTERFACE_PATH_MAX);
        FUZZ_CHECK(strPath.compare(0, strCut.size(), strCut) == 0);
        std::wstring strTwice = strCut;
        CutInterfacePath(strTwice);
        FUZZ_CHECK(strTwice == strCut);
        FUZZ_CHECK(PassesUsbFilter(strCut, dwVendor, dwProduct));
    }
    return 0;
}
