// The package table: what discovery lists and what the transfer does for
// each kind of entry that can carry the package's name. No case may block:
// each transfer has one second, and a machine that vanishes after 1 MiB
// ends any stream without end.

#include "tests/update/PackageCases.h"

#include "device/ErrorMessage.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/SimMachine.h"
#include "update/Transfer.h"
#include "update/UpdatePlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <ostream>

using namespace std::chrono_literals;

namespace {

// Two full 2048-byte pieces and a rest of 904, far below CB_VANISH, so the machine takes the whole
// package before it would vanish.
constexpr std::size_t CB_REGULAR = 5000;
constexpr std::size_t CB_VANISH = 1u << 20;

std::vector<SPackageCase> AllCases()
{
    std::vector<SPackageCase> arrCases = {
        {"regular_file",
         [](const CTempDir& dir) { return dir.WriteFile(PACKAGE_NAME, PackageBytes(CB_REGULAR)); },
         true,
         nullptr,
         CB_REGULAR,
         {}},
        // Nothing to send is no firmware: a read failure, nothing sent.
        {"empty_file",
         [](const CTempDir& dir) { return dir.WriteFile(PACKAGE_NAME); },
         true,
         L"[ERROR] Failed to read file.\n",
         0,
         {}},
        {"folder",
         [](const CTempDir& dir) { return dir.MakeDir(PACKAGE_NAME); },
         false,
         L"[ERROR] Failed to open file.\n",
         0,
         {}},
        {"missing",
         [](const CTempDir& dir) { return dir.Path() / PACKAGE_NAME; },
         false,
         L"[ERROR] Failed to open file.\n",
         0,
         {}},
    };
    for (SPackageCase& c : PlatformPackageCases()) {
        arrCases.push_back(std::move(c));
    }
    return arrCases;
}

class PackageTable : public testing::TestWithParam<SPackageCase> {};

TEST_P(PackageTable, ListingAndTransfer)
{
    const SPackageCase& c = GetParam();
    CTempDir dir;
    // The entry must exist before the folder is listed; the missing case only names a path and
    // creates nothing.
    const std::filesystem::path path = c.make(dir);

    std::vector<std::wstring> listNames;
    ListBinFiles(dir.FolderText().c_str(), listNames);
    const bool bListed =
        std::find(listNames.begin(), listNames.end(), std::filesystem::path(PACKAGE_NAME).wstring()) != listNames.end();
    EXPECT_EQ(bListed, c.bListed);

    SSimScenario scenario;
    scenario.nVanishAfterBytes = CB_VANISH;
    CSimMachine machine(scenario);
    CDebugCapture capture;
    const std::wstring strPath = path.wstring();
    const std::wstring strNode = machine.NodePath();
    // The outcome becomes text: empty for success, else the error's message. The future is
    // declared after the machine, the capture and both strings, so its destructor, which waits for
    // the thread, runs while everything the lambda refers to is still alive.
    auto result = std::async(std::launch::async, [&] {
        try {
            SendFileToDevice(strNode.c_str(), strPath.c_str());
            return std::wstring();
        } catch (const CErrorMessage& error) {
            return std::wstring(error.Text());
        }
    });
    // This failure is not fatal, because the thread must still be joined: get() below waits
    // without limit, so a transfer that hangs on its entry is first released by the case's
    // unblock, if it has one.
    if (result.wait_for(1s) != std::future_status::ready) {
        ADD_FAILURE() << "the transfer was still running after a second";
        if (c.unblock) {
            c.unblock(path);
        }
    }
    const std::wstring strMessage = result.get();
    EXPECT_EQ(strMessage, c.pszMessage != nullptr ? c.pszMessage : L"");
    if (c.pszMessage == nullptr) {
        // The machine may still be reading when the transfer returns, so the bytes are compared
        // only once they have arrived.
        ASSERT_TRUE(machine.WaitForBytes(c.cbSent, 5s));
        const std::string strExpected = PackageBytes(c.cbSent);
        EXPECT_TRUE(machine.Bytes() == std::vector<std::uint8_t>(strExpected.begin(), strExpected.end()))
            << "bytes differ";
        EXPECT_EQ(capture.Text(), std::to_wstring(c.cbSent) + L" bytes send\n");
    } else {
        EXPECT_EQ(capture.Text(), L"");
    }
    // Checked for failures too: with cbSent 0, not a single byte may have reached the machine.
    EXPECT_EQ(machine.ByteCount(), c.cbSent);
}

INSTANTIATE_TEST_SUITE_P(Table, PackageTable, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<SPackageCase>& param) { return param.param.pszName; });

}  // namespace

void PrintTo(const SPackageCase& c, std::ostream* os)
{
    *os << c.pszName;
}

std::string PackageBytes(std::size_t cb)
{
    std::string bytes(cb, '\0');
    for (std::size_t i = 0; i < cb; ++i) {
        // The factor alone repeats every 256 bytes; the i / 257 term shifts the pattern, so a
        // lost, repeated or swapped block shows up in the comparison. Byte 1 is 151, while byte
        // 257 is 151 + 1 = 152.
        bytes[i] = static_cast<char>((i * 151 + i / 257) & 0xFF);
    }
    return bytes;
}
