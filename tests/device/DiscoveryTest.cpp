/*
 * Checks how the machine is picked out of the interface paths that the platform lists. The first
 * tests give paths straight to the filter functions. The next ones install a CListSource, so that
 * FindDevicePath and ListMachinePaths read a prepared list. The last test uses plugged and
 * unplugged CSimMachine objects and goes on to open the path found and write to it. FindDevicePath
 * needs exactly one match and otherwise raises a CErrorMessage, while ListMachinePaths returns
 * several.
 */
#include "device/Discovery.h"

#include "device/Device.h"
#include "device/ErrorMessage.h"
#include "device/InterfaceSource.h"
#include "tests/support/SimMachine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

const std::wstring GUID_TAIL = L"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
// Counted from 0, the vendor digits stand at 12 to 15, "pid_" at 17 and the product digits at 21
// to 24. A path therefore needs 25 characters to hold both ids, which the case names below refer
// to.
const std::wstring MACHINE = L"\\\\?\\usb#vid_2f19&pid_0a63#KV0001" + GUID_TAIL;

struct FilterCase {
    const char* pszName;
    std::wstring strPath;
    std::uint32_t dwVendor;
    std::uint32_t dwProduct;
    bool bPasses;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class FilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, DecidesThePath)
{
    EXPECT_EQ(PassesUsbFilter(GetParam().strPath, GetParam().dwVendor, GetParam().dwProduct), GetParam().bPasses);
}

// A path without the usb prefix passes unchecked, and so does a product that cannot be looked up
// because the path is too short or has no "pid_" at 17. A vendor that cannot be read is rejected.
// An id of 0 turns its check off. In the last case the extra underscore keeps "pid_" at 17 after
// the shorter vendor.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterTest,
    testing::Values(
        FilterCase{"machine", MACHINE, 0x2F19, 0x0A63, true},
        FilterCase{"other_vendor", L"\\\\?\\usb#vid_04b8&pid_0a63#X" + GUID_TAIL, 0x2F19, 0x0A63, false},
        FilterCase{"other_product", L"\\\\?\\usb#vid_2f19&pid_0a64#X" + GUID_TAIL, 0x2F19, 0x0A63, false},
        FilterCase{"capitals", L"\\\\?\\USB#VID_2F19&PID_0A63#X" + GUID_TAIL, 0x2F19, 0x0A63, true},
        FilterCase{"capital_pid_other_product", L"\\\\?\\usb#vid_2f19&PID_0B00#X" + GUID_TAIL, 0x2F19, 0x0A63, false},
        FilterCase{"shorter_than_25", L"\\\\?\\usb#vid_2f19&pid_0a6", 0x2F19, 0x0A63, true},
        FilterCase{"no_pid_at_17", L"\\\\?\\usb#vid_2f19&mi_00#pid_0b00" + GUID_TAIL, 0x2F19, 0x0A63, true},
        FilterCase{"no_prefix", L"\\\\?\\hid#vid_1234&pid_5678#X" + GUID_TAIL, 0x2F19, 0x0A63, true},
        FilterCase{"no_prefix_short", L"lp0", 0x2F19, 0x0A63, true},
        FilterCase{"vendor_unreadable", L"\\\\?\\usb#vid_zz19&pid_0a63#X" + GUID_TAIL, 0x2F19, 0x0A63, false},
        FilterCase{"vendor_filter_off", L"\\\\?\\usb#vid_04b8&pid_0a63#X" + GUID_TAIL, 0, 0x0A63, true},
        FilterCase{"both_filters_off", L"\\\\?\\usb#vid_04b8&pid_0005#X" + GUID_TAIL, 0, 0, true},
        FilterCase{"prefix_only", L"\\\\?\\usb#vid_", 0x2F19, 0x0A63, false},
        // "%x" stops at the first other character: "2f1&" reads 0x2f1.
        FilterCase{"short_hex", L"\\\\?\\usb#vid_2f1&_pid_0a63" + GUID_TAIL, 0x2F1, 0x0A63, true}));

// "lp1" stays because it has no usb prefix to check. With both ids 0 nothing is dropped.
TEST(FilterList, KeepsOrderAndDropsRejected)
{
    const std::vector<std::wstring> listRaw = {L"\\\\?\\usb#vid_04b8&pid_0005#P" + GUID_TAIL, MACHINE, L"lp1",
                                               L"\\\\?\\usb#vid_2f19&pid_0a63#SECOND" + GUID_TAIL};
    EXPECT_EQ(FilterUsbPaths(listRaw, 0x2F19, 0x0A63),
              (std::vector<std::wstring>{MACHINE, L"lp1", L"\\\\?\\usb#vid_2f19&pid_0a63#SECOND" + GUID_TAIL}));
    EXPECT_EQ(FilterUsbPaths(listRaw, 0, 0), listRaw);
}

// The platform boundary, replaced by a given list of interface paths.
class CListSource : public IInterfaceSource {
public:
    // Installs itself for its lifetime, so it must live while the lookup runs. The destructor sets
    // the source to null, not to an earlier one, so two of these must not be nested.
    explicit CListSource(std::vector<std::wstring> list) : m_list(std::move(list)) { SetInterfaceSource(this); }
    ~CListSource() override { SetInterfaceSource(nullptr); }
    std::vector<std::wstring> ListInterfaces() override { return m_list; }
    std::wstring NodeFor(const std::wstring&) override { return {}; }

private:
    std::vector<std::wstring> m_list;
};

// One list of present interfaces and its outcome. strExpected is read only when bFound is true.
struct FindCase {
    const char* pszName;
    std::vector<std::wstring> listPresent;
    bool bFound;
    std::wstring strExpected;
};

void PrintTo(const FindCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class FindDevicePathTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindDevicePathTest, FindsExactlyOne)
{
    CListSource source(GetParam().listPresent);
    wchar_t szPath[CCH_MAX_PATH];
    // Leaves no terminator in the buffer, so the comparison below depends on FindDevicePath
    // writing its own.
    std::fill(std::begin(szPath), std::end(szPath), L'#');
    if (GetParam().bFound) {
        ASSERT_TRUE(FindDevicePath(szPath));
        EXPECT_EQ(std::wstring(szPath), GetParam().strExpected);
    } else {
        try {
            // Returning normally is the failure here, whatever the result. No match and several
            // matches raise the same text.
            FindDevicePath(szPath);
            ADD_FAILURE() << "no message raised";
        } catch (const CErrorMessage& error) {
            EXPECT_STREQ(error.Text(), L"[ERROR] USB device can not be found, or, it was found more.\n");
        }
    }
}

// The part before the serial has 26 characters, so a cut at 255 keeps 229 of the 300 letters and
// loses the whole GUID tail.
const std::wstring LONG_MACHINE = L"\\\\?\\usb#vid_2f19&pid_0a63#" + std::wstring(300, L'S') + GUID_TAIL;

// The hid path passes the filter for lack of a usb prefix, so beside the machine it counts as a
// second match and the search fails.
INSTANTIATE_TEST_SUITE_P(
    Table, FindDevicePathTest,
    testing::Values(
        FindCase{"nothing_present", {}, false, L""}, FindCase{"one_machine", {MACHINE}, true, MACHINE},
        FindCase{"machine_and_other_printer", {L"\\\\?\\usb#vid_04b8&pid_0005#P" + GUID_TAIL, MACHINE}, true, MACHINE},
        FindCase{"two_machines", {MACHINE, L"\\\\?\\usb#vid_2f19&pid_0a63#KV0002" + GUID_TAIL}, false, L""},
        FindCase{"capitals",
                 {L"\\\\?\\USB#VID_2F19&PID_0A63#K" + GUID_TAIL},
                 true,
                 L"\\\\?\\USB#VID_2F19&PID_0A63#K" + GUID_TAIL},
        FindCase{"path_without_prefix_beside_machine", {MACHINE, L"\\\\?\\hid#vid_2f19&pid_0a63#H"}, false, L""},
        FindCase{"long_path_is_cut_to_255", {LONG_MACHINE}, true, LONG_MACHINE.substr(0, 255)}));

// Two machines are no error here, and the order is that of the source, not sorted: KV0002 comes
// before KV0001.
TEST(ListMachinePaths, KeepsTheMachinesInTheSourcesOrder)
{
    const std::wstring strSecond = L"\\\\?\\usb#vid_2f19&pid_0a63#KV0002" + GUID_TAIL;
    CListSource source({strSecond, L"\\\\?\\usb#vid_04b8&pid_0005#P" + GUID_TAIL, MACHINE});
    EXPECT_EQ(ListMachinePaths(), (std::vector<std::wstring>{strSecond, MACHINE}));
}

// Simulated machines stand in for the platform: discovery and open reach
// them through the installed source.
TEST(SimulatedMachines, AreFoundAndOpened)
{
    CSimMachine machine;
    wchar_t szPath[CCH_MAX_PATH] = {};
    EXPECT_THROW(FindDevicePath(szPath), CErrorMessage);  // not plugged yet
    machine.Plug();
    ASSERT_TRUE(FindDevicePath(szPath));
    EXPECT_EQ(std::wstring(szPath), machine.InterfacePath());
    CUsbChannel device;
    ASSERT_TRUE(device.Open(szPath));
    ASSERT_TRUE(device.Write("FG", 2));
    EXPECT_TRUE(machine.WaitForBytes(2, std::chrono::seconds(5)));

    // A plugged device with other ids does not disturb the search, but a second machine with the
    // default ids does, until it is unplugged.
    SSimScenario otherVendor;
    otherVendor.dwVendorId = 0x04B8;
    otherVendor.dwProductId = 0x0005;
    CSimMachine other(otherVendor);
    other.Plug();
    EXPECT_TRUE(FindDevicePath(szPath));
    CSimMachine second;
    second.Plug();
    EXPECT_THROW(FindDevicePath(szPath), CErrorMessage);
    second.Unplug();
    EXPECT_TRUE(FindDevicePath(szPath));
}

}  // namespace
