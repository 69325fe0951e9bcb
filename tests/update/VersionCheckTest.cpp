/*
 * Version replies are judged in two stages: first as plain text against a package version, then
 * through the whole check with a simulated machine that answers, delays, refuses or stalls. The
 * whole check reads the package version from the process-wide CAppState, so the tests store V1.20
 * there before they call it. Its result, its error flag and the debug output are then compared
 * together, because an older machine and a failed check both return 0. The timed tests measure how
 * long a silent or stalled machine can hold the caller.
 */
#include "update/VersionCheck.h"

#include "base/AppState.h"
#include "base/TextBuffer.h"
#include "device/Device.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/SimMachine.h"
#include "tests/update/TimedCheck.h"
#include "update/UpdatePlatform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

using namespace std::chrono_literals;

namespace {

struct ReplyCase {
    const char* pszName;
    std::wstring strReply;
    std::wstring strVersion;
    EVersionReply eExpected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class EvaluateReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(EvaluateReplyTest, Judges)
{
    EXPECT_EQ(EvaluateVersionReply(GetParam().strReply, GetParam().strVersion), GetParam().eExpected);
}

using E = EVersionReply;
using namespace std::string_literals;

// A reply needs 13 characters and must start with the model and a space. Numeric majors matter in
// two_below_ten: 2 < 10 gives Older, where comparing characters would put '2' above '1' and give
// UpToDate. The ordinal rule shows in ver_word_compares_ordinally, where 'e' sorts after '1', and
// in other_form_ordinal, where 'R' sorts before 'V'. The s suffix keeps embedded zeros: without it
// two_zeros_count would shrink from 13 characters to 11 and be Invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, EvaluateReplyTest,
    testing::Values(ReplyCase{"same", L"KORVI V1.20 S", L"V1.20", E::UpToDate},
                    ReplyCase{"newer_minor", L"KORVI V1.21 S", L"V1.20", E::UpToDate},
                    ReplyCase{"newer_major", L"KORVI V2.00 S", L"V1.20", E::UpToDate},
                    ReplyCase{"older", L"KORVI V1.10 S", L"V1.20", E::Older},
                    ReplyCase{"minor_digits_compare_in_order", L"KORVI V1.10xx", L"V1.09", E::UpToDate},
                    ReplyCase{"ver_word_compares_ordinally", L"KORVI Ver1.20", L"V1.20", E::UpToDate},
                    ReplyCase{"lower_case_model", L"korvi V1.20 S", L"V1.20", E::Invalid},
                    ReplyCase{"eleven_characters", L"KORVI V1.20", L"V1.20", E::Invalid},
                    // One short of "KORVI Verx.xx": the window is whole, the reply too short.
                    ReplyCase{"twelve_characters", L"KORVI V1.20 ", L"V1.20", E::Invalid},
                    ReplyCase{"two_zeros_count", L"KORVI V1.20\0\0"s, L"V1.20", E::UpToDate},
                    ReplyCase{"zeros_end_the_window", L"KORVI V1\0\0\0\0\0"s, L"V1.20", E::Older},
                    ReplyCase{"leading_space", L" KORVI V1.20 S", L"V1.20", E::Invalid},
                    ReplyCase{"no_space_after_model", L"KORVIxV1.20 SS", L"V1.20", E::Invalid},
                    ReplyCase{"model_later_in_text", L"xKORVI V1.20 S", L"V1.20", E::Invalid},
                    ReplyCase{"empty", L"", L"V1.20", E::Invalid},
                    // Major numbers compare as numbers when both read V<digits>.<digits>.
                    ReplyCase{"two_below_ten", L"KORVI V2.00 S", L"V10.0", E::Older},
                    ReplyCase{"ten_above_two", L"KORVI V10.0 S", L"V2.00", E::UpToDate},
                    ReplyCase{"ten_equal", L"KORVI V10.0 S", L"V10.0", E::UpToDate},
                    ReplyCase{"ten_minor_older", L"KORVI V10.0 S", L"V10.1", E::Older},
                    ReplyCase{"leading_zero_major", L"KORVI V01.5 S", L"V1.50", E::Older},
                    // Anything else keeps the ordinal rule.
                    ReplyCase{"other_form_ordinal", L"KORVI R1.20 S", L"V1.20", E::Older},
                    ReplyCase{"package_other_form", L"KORVI V1.20 S", L"R1.20", E::UpToDate}));

TEST(DecodeReplyText, OneCharacterPerByte)
{
    const std::uint8_t bytes[] = {'K', 0x00, 0x7F, 0x41};
    // The literal is split because a hex escape takes every hex digit that follows: "\x7FA" would
    // be one character. The s suffix keeps the zero in the middle.
    EXPECT_EQ(DecodeReplyText(bytes, 4), L"K\0\x7F"
                                         L"A"s);
    // The length alone decides, whatever the buffer holds.
    EXPECT_EQ(DecodeReplyText(bytes, 0), L"");
}

// The whole check against a simulated machine.
struct CheckCase {
    const char* pszName;
    int nMachines;         // plugged
    std::string strReply;  // what the machine answers
    int nDelayMs;
    bool bRefuseOpen;
    // 1 when the machine is up to date, 0 when it is older or the check failed.
    int nResult;
    // Tells the two zeros apart: 0 with an older machine, 1 with a failure.
    int nError;
    // The whole expected debug output, except with bRefuseOpen, where it is just the first line.
    const wchar_t* pszMessage;  // nullptr: none
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class CheckDeviceVersionTest : public testing::TestWithParam<CheckCase> {
protected:
    // A fatal failure here keeps the test body from running against a version left by another
    // test.
    void SetUp() override { ASSERT_TRUE(JoinText(CAppState::Get().m_szFirmwareVer, {L"V1.20"})); }
};

TEST_P(CheckDeviceVersionTest, Outcome)
{
    const CheckCase& c = GetParam();
    SSimScenario scenario;
    scenario.strReply = c.strReply;
    scenario.nReplyDelayMs = c.nDelayMs;
    scenario.bRefuseOpen = c.bRefuseOpen;
    // Both machines exist in each case, but nMachines decides how many are plugged, so the byte
    // counts of both can be read at the end.
    CSimMachine first(scenario);
    CSimMachine second(scenario);
    if (c.nMachines >= 1) {
        first.Plug();
    }
    if (c.nMachines >= 2) {
        second.Plug();
    }
    CDebugCapture capture;
    // Neither 0 nor 1, so a check that leaves the flag unwritten fails the comparison, on success
    // too.
    int nError = 77;
    EXPECT_EQ(CheckDeviceVersion(&nError), c.nResult);
    EXPECT_EQ(nError, c.nError);
    const std::wstring strOutput = capture.Text();
    if (c.bRefuseOpen) {
        // Then the system's reason, naming what was opened.
        const std::wstring strFirst = c.pszMessage;
        EXPECT_EQ(strOutput.substr(0, strFirst.size()), strFirst);
        // The find must land exactly at the end of the first line: nothing may stand between the
        // two messages.
        EXPECT_EQ(strOutput.find(L"[ERROR] Cannot open " + first.NodePath() + L": "), strFirst.size()) << strOutput;
    } else {
        EXPECT_EQ(strOutput, c.pszMessage != nullptr ? c.pszMessage : L"");
    }
    if (c.nMachines == 1 && !c.bRefuseOpen) {
        // The query is the two bytes "FG", in one write.
        ASSERT_TRUE(first.WaitForBytes(2, 5s));
        // Sizes are checked apart from the content: two writes of one byte would give {1, 1} but
        // the same bytes.
        EXPECT_EQ(first.WriteSizes(), (std::vector<std::uint32_t>{2}));
        EXPECT_EQ(first.Bytes(), (std::vector<std::uint8_t>{'F', 'G'}));
        // The channel is closed on every way out.
        EXPECT_TRUE(first.WaitForConnected(false, 5s));
    } else {
        // With no machine, two machines or a refused open, the check must give up before it sends
        // anything.
        EXPECT_EQ(first.ByteCount() + second.ByteCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckDeviceVersionTest,
    testing::Values(
        CheckCase{"up_to_date", 1, "KORVI V1.20 S", 0, false, 1, 0, nullptr},
        CheckCase{"newer", 1, "KORVI V1.30 S", 0, false, 1, 0, nullptr},
        CheckCase{"older", 1, "KORVI V1.10 S", 0, false, 0, 0, nullptr},
        CheckCase{"late_but_in_time", 1, "KORVI V1.10 S", 300, false, 0, 0, nullptr},
        CheckCase{"invalid_reply", 1, "korvi V1.20 S", 0, false, 0, 1, L"[ERROR] Invalid version information.\n"},
        CheckCase{"eleven_characters", 1, "KORVI V1.20", 0, false, 0, 1, L"[ERROR] Invalid version information.\n"},
        CheckCase{"empty_reply", 1, "", 0, false, 0, 1, L"[ERROR] Invalid version information.\n"},
        CheckCase{"no_machine", 0, "KORVI V1.20 S", 0, false, 0, 1,
                  L"[ERROR] USB device can not be found, or, it was found more.\n"},
        CheckCase{"two_machines", 2, "KORVI V1.20 S", 0, false, 0, 1,
                  L"[ERROR] USB device can not be found, or, it was found more.\n"},
        CheckCase{"cannot_open", 1, "KORVI V1.20 S", 0, true, 0, 1, L"[ERROR] Failed to OPEN USB device.\n"}));

// The one test that waits the whole read time-out.
TEST(CheckDeviceVersionTimeOut, NoReplyIsAReadFailure)
{
    ASSERT_TRUE(JoinText(CAppState::Get().m_szFirmwareVer, {L"V1.20"}));
    SSimScenario scenario;
    // The query is taken but no answer comes, so the failure must arise in the read.
    scenario.nReplyDelayMs = SIM_NEVER;
    CSimMachine machine(scenario);
    machine.Plug();
    const auto took = TimedFailingCheck(L"[ERROR] Failed to READ USB device.\n");
    // The lower limit shows that the reply was really waited for; the upper one leaves slack for a
    // busy host.
    EXPECT_GE(took, 4900ms);
    EXPECT_LT(took, 9000ms);
}

// The query's write keeps a write bound: against a plugged machine that
// takes nothing, the check fails with the write message within the bound
// (400 ms) and a margin. Where the simulated transport takes the two bytes
// itself (Linux), the same checks run against a real blocked usblp node
// (udev.StalledUsblp).
class CheckDeviceVersionStall : public testing::Test {
protected:
    void SetUp() override
    {
        // When the transport can hold both query bytes, the write succeeds although the machine
        // reads nothing, and the write failure expected here cannot occur.
        if (SIM_HIDDEN_BYTES >= 2) {
            GTEST_SKIP() << "the transport takes the query unread; see udev.StalledUsblp";
        }
        ASSERT_TRUE(JoinText(CAppState::Get().m_szFirmwareVer, {L"V1.20"}));
        m_machine.Plug();
    }

    // The caller must have set one of the bounds to 400 ms first; 350 ms leaves room for timer
    // rounding.
    static void ExpectWriteFailureWithinTheBound()
    {
        const auto took = TimedFailingCheck(L"[ERROR] Failed to WRITE USB device.\n");
        EXPECT_GE(took, 350ms);
        EXPECT_LT(took, 3000ms);
    }

    static SSimScenario Stalled()
    {
        SSimScenario scenario;
        scenario.nStallAfterBytes = 0;
        return scenario;
    }

    // Built before SetUp runs and plugged there, so a skipped test leaves it unplugged.
    CSimMachine m_machine{Stalled()};
};

// The process-wide bound.
TEST_F(CheckDeviceVersionStall, QueryWriteIsBounded)
{
    const CTunableScope bound(g_WriteStallTimeout, 400);
    ExpectWriteFailureWithinTheBound();
    EXPECT_EQ(m_machine.ByteCount(), 0u);
}

// The check runs on the window's thread: its query write keeps the reply's
// bound, not the transfer's, and leaves the process-wide bound alone.
TEST_F(CheckDeviceVersionStall, QueryWriteKeepsTheReplyBound)
{
    // Here the reply bound alone is shortened, in the test above the process-wide one alone;
    // either must be enough to end the write.
    const CTunableScope reply(g_VersionReplyTimeout, 400);
    ExpectWriteFailureWithinTheBound();
    EXPECT_EQ(g_WriteStallTimeout.Get(), WRITE_STALL_TIMEOUT_MS);
}

TEST(CheckDeviceVersionNullFlag, IsAllowed)
{
    ASSERT_TRUE(JoinText(CAppState::Get().m_szFirmwareVer, {L"V1.20"}));
    CSimMachine machine;
    machine.Plug();
    // The result must still come back when the caller wants no error flag.
    EXPECT_EQ(CheckDeviceVersion(nullptr), 1);
}

}  // namespace
