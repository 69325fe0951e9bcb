// The wizard's rules without a window system: the step transitions with
// the update operations and the pop-ups replaced, the key filters, the
// button layout rule, the pop-up's frame sequence and the worker thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <deque>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/AppState.h"
#include "tests/support/DebugCapture.h"
#include "resources/ArtLayout.h"
#include "resources/ImageIds.h"
#include "resources/ResourceIds.h"
#include "resources/TextTable.h"
#include "resources/ImageCatalogue.h"
#include "ui/AccessibleTexts.h"
#include "ui/DialogTemplates.h"
#include "ui/DigitPainter.h"
#include "ui/ProgressPainter.h"
#include "ui/MainDlg.h"
#include "ui/PopupDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/FwThread.h"
#include "update/Transfer.h"

namespace {

using namespace std::chrono_literals;

// The pictures of the English block, as start-up would choose them.
class CEnglishPictures : public testing::Environment {
public:
    // googletest runs this before the first test, so code that takes its language from CAppState
    // rather than from an argument finds 0x0900 there. A test that changes m_wLangBase without
    // putting it back would alter the pictures and words that later tests expect.
    void SetUp() override { CAppState::Get().m_wLangBase = 0x0900; }
};
// Registered while the globals are initialised, which is before the tests run, as googletest
// requires. googletest takes ownership of the object and deletes it, so it must not be deleted
// here.
const testing::Environment* const g_pEnglish = testing::AddGlobalTestEnvironment(new CEnglishPictures);

// Tells the pop-ups apart by address, not by content, so a copied POPUP_INFO would come out as
// "?". That name matches no expected list, and the comparison then fails with a readable text.
std::string PopupName(const POPUP_INFO* p)
{
    if (p == &POPUP_LATEST)
        return "LATEST";
    if (p == &POPUP_CONN_ERROR)
        return "CONN_ERROR";
    if (p == &POPUP_POWER_OFF)
        return "POWER_OFF";
    if (p == &POPUP_SENDING)
        return "SENDING";
    if (p == &POPUP_FAILED)
        return "FAILED";
    return "?";
}

// The update operations and pop-ups, scripted; records what was shown.
class CFakeOps : public CWizardOps {
public:
    // The default lets the title go on to the connect step; 0 makes the title end the run with
    // FW_IDCANCEL.
    int nFound = 1;
    // Used up from the front, one entry for each version check. Once empty, further checks answer
    // {0, 1}, a failed check, so a run that asks more often than its script stays on the connect
    // step.
    std::deque<std::pair<int, int>> queChecks;  // result, error flag
    // Used up from the front as well. An empty queue answers FW_IDCANCEL, which the wizard treats
    // as a failed send.
    std::deque<int> queSends;                   // result of each progress pop-up
    // Names in the order of showing, repeats included, so a test can check the sequence as well as
    // the set.
    std::vector<std::string> listPopups;
    int nChecks = 0;

    int FindFirmware() override { return nFound; }
    int CheckVersion(int* pnError) override
    {
        // Counted before the queue is looked at, so checks answered by the default are counted
        // too.
        ++nChecks;
        // The binding holds a copy of the front entry, so its two values stay good after pop_front
        // has removed the entry.
        auto [nResult, nError] = queChecks.empty() ? std::pair{0, 1} : queChecks.front();
        if (!queChecks.empty())
            queChecks.pop_front();
        *pnError = nError;
        return nResult;
    }
    // Returns at once without showing a window or calling the worker; the worker pointer is merely
    // compared. The progress pop-up answers from the script, and the others answer FW_IDOK as if
    // their button had been pressed.
    int RunPopup(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker) override
    {
        listPopups.push_back(PopupName(&info));
        if (&info == &POPUP_SENDING) {
            EXPECT_EQ(pfnWorker, &SendFirmwareWorker);
            // The script is asked for the progress pop-up alone, so a POWER_OFF or FAILED pop-up
            // in between does not shift the results of the sends.
            const int n = queSends.empty() ? FW_IDCANCEL : queSends.front();
            if (!queSends.empty())
                queSends.pop_front();
            return n;
        }
        // A message pop-up must come without a worker, since nothing but the sending pop-up has an
        // operation to run.
        EXPECT_EQ(pfnWorker, nullptr);
        return FW_IDOK;
    }
};

// One row of the transition table: the state before, the event, what the
// fakes answer, and what must follow.
struct TRANSITION_CASE {
    const char* pszName;
    int nStep;                  // step before the event
    // Decides where a failed send leads: with 0 the step is shown again for a retry, with 1 the
    // wizard goes on to the contact-support step.
    int nSendTries;             // attempts before the event
    unsigned nCtrlId;           // 0: the title window closed
    int nFound;                 // FindFirmwareFile
    std::pair<int, int> check;  // CheckDeviceVersion: result, error flag
    // Any value but FW_IDOK counts as a failed send, so -1, a pop-up that could not be created,
    // takes the same way as FW_IDCANCEL.
    int nSendResult;            // the progress pop-up's result
    // Step numbers start at 1, whereas g_StepTable is indexed from 0, hence the "- 1" wherever a
    // row is looked up.
    int nStepAfter;
    std::vector<std::string> listPopups;
    int nEnd;       // 0: runs on; FW_IDOK or FW_IDCANCEL
    bool bRebuilt;  // the screen was shown anew
};

// googletest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// type. Without it a failing row would be printed as raw bytes.
void PrintTo(const TRANSITION_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class StepTransition : public testing::TestWithParam<TRANSITION_CASE> {};

// Puts a dialog straight into the state before the event, fires one handler without any window,
// and compares the step, the pop-ups, the end and the pictures with the row.
TEST_P(StepTransition, FollowsTheTable)
{
    const TRANSITION_CASE& c = GetParam();
    CFakeOps ops;
    ops.nFound = c.nFound;
    // Both queues get one entry even where the event asks for none; an unused entry is not an
    // error. Most rows therefore carry filler such as CHECK_OLDER and FW_IDOK.
    ops.queChecks.push_back(c.check);
    ops.queSends.push_back(c.nSendResult);
    CMainDlg dlg(nullptr, &ops);
    // Written directly so that a row can begin at any step without playing the steps before it.
    // The attempts have to be set along with the step, as the send step decides by them.
    dlg.m_nStep = c.nStep;
    dlg.m_nSendTries = c.nSendTries;
    // Loads the pictures of the starting step so that there is an overlay to compare with
    // afterwards. The title is left out, as its row has no overlay image.
    if (c.nStep > 1)
        dlg.ShowStep(c.nStep - 1);
    // Kept for its address alone and not read through later: after a rebuild the bitmap it points
    // to may be gone.
    const CBitmap* pBefore = dlg.GetOverlay();

    if (c.nCtrlId == 0)
        dlg.OnSplashDone(0, 0);
    else
        dlg.OnStepButton(c.nCtrlId);

    EXPECT_EQ(dlg.m_nStep, c.nStepAfter);
    // Compares order and number too: a first failed send must give SENDING and then FAILED, a
    // second one SENDING alone.
    EXPECT_EQ(ops.listPopups, c.listPopups);
    EXPECT_EQ(dlg.IsEnded(), c.nEnd != 0);
    if (c.nEnd != 0) {
        // The result has a meaning once the dialog has ended, so for a run that goes on it is not
        // looked at.
        EXPECT_EQ(dlg.GetResult(), c.nEnd);
    }
    // Showing a step loads its pictures afresh; no rebuild keeps the same ones.
    if (c.bRebuilt) {
        // After a rebuild the pictures are checked for being there, not for a new address, because
        // a new bitmap may be given the address of the one just freed.
        EXPECT_NE(dlg.GetBackground(), nullptr);
        // A step whose row names no overlay, such as the title, has none to load, so the check is
        // skipped for it.
        if (g_StepTable[c.nStepAfter - 1].nOverlayImage != 0) {
            EXPECT_NE(dlg.GetOverlay(), nullptr);
        }
    } else {
        // Covers the ways that end the wizard and those that stay on the step after a message:
        // neither may reload the screen.
        EXPECT_EQ(dlg.GetOverlay(), pBefore);
    }
}

// The pair's order is result, then error flag, as CFakeOps::CheckVersion hands them out. The flag
// is the first thing to look at; the result counts when it is 0.
const std::pair<int, int> CHECK_FAILED{0, 1};
// Result 0 without an error: the device may be updated, and the wizard goes from connect to
// confirm.
const std::pair<int, int> CHECK_OLDER{0, 0};
// Result 1 without an error: nothing to do, so the wizard shows LATEST and ends with FW_IDOK.
const std::pair<int, int> CHECK_UP_TO_DATE{1, 0};
// A failed check reports failure even if a result came with it.
const std::pair<int, int> CHECK_FAILED_WITH_RESULT{1, 1};

// The lambda at the end turns pszName into the test's name, so the names must be unique and made
// of letters, digits and underscores. As an example of a pair of rows, SendFailsFirst starts with
// 0 attempts and stays on STEP_SEND after FAILED, while SendFailsSecond starts with 1 and reaches
// STEP_CONTACT_SUPPORT without that pop-up.
INSTANTIATE_TEST_SUITE_P(
    Wizard, StepTransition,
    testing::Values(
        TRANSITION_CASE{"TitlePackageFound", STEP_TITLE, 0, 0, 1, CHECK_OLDER, FW_IDOK, STEP_CONNECT, {}, 0, true},
        TRANSITION_CASE{
            "TitleNoPackage", STEP_TITLE, 0, 0, 0, CHECK_OLDER, FW_IDOK, STEP_TITLE, {}, FW_IDCANCEL, false},
        TRANSITION_CASE{"ConnectCheckFailed",
                        STEP_CONNECT,
                        0,
                        IDC_BUTTON1,
                        1,
                        CHECK_FAILED,
                        FW_IDOK,
                        STEP_CONNECT,
                        {"CONN_ERROR"},
                        0,
                        false},
        TRANSITION_CASE{"ConnectErrorTestedFirst",
                        STEP_CONNECT,
                        0,
                        IDC_BUTTON1,
                        1,
                        CHECK_FAILED_WITH_RESULT,
                        FW_IDOK,
                        STEP_CONNECT,
                        {"CONN_ERROR"},
                        0,
                        false},
        TRANSITION_CASE{"ConnectUpToDate",
                        STEP_CONNECT,
                        0,
                        IDC_BUTTON1,
                        1,
                        CHECK_UP_TO_DATE,
                        FW_IDOK,
                        STEP_CONNECT,
                        {"LATEST"},
                        FW_IDOK,
                        false},
        TRANSITION_CASE{
            "ConnectOlder", STEP_CONNECT, 0, IDC_BUTTON1, 1, CHECK_OLDER, FW_IDOK, STEP_CONFIRM, {}, 0, true},
        TRANSITION_CASE{
            "ConfirmOk", STEP_CONFIRM, 0, IDC_BUTTON2, 1, CHECK_OLDER, FW_IDOK, STEP_SEND, {"POWER_OFF"}, 0, true},
        TRANSITION_CASE{"ConfirmCancel",
                        STEP_CONFIRM,
                        0,
                        IDC_BUTTON3,
                        1,
                        CHECK_OLDER,
                        FW_IDOK,
                        STEP_CONFIRM,
                        {},
                        FW_IDCANCEL,
                        false},
        TRANSITION_CASE{"ConfirmAnyOtherId",
                        STEP_CONFIRM,
                        0,
                        IDC_BUTTON1,
                        1,
                        CHECK_OLDER,
                        FW_IDOK,
                        STEP_CONFIRM,
                        {},
                        FW_IDCANCEL,
                        false},
        TRANSITION_CASE{
            "SendSucceeds", STEP_SEND, 0, IDC_BUTTON1, 1, CHECK_OLDER, FW_IDOK, STEP_WAIT_LED, {"SENDING"}, 0, true},
        TRANSITION_CASE{"SendFailsFirst",
                        STEP_SEND,
                        0,
                        IDC_BUTTON1,
                        1,
                        CHECK_OLDER,
                        FW_IDCANCEL,
                        STEP_SEND,
                        {"SENDING", "FAILED"},
                        0,
                        true},
        TRANSITION_CASE{"SendFailsSecond",
                        STEP_SEND,
                        1,
                        IDC_BUTTON1,
                        1,
                        CHECK_OLDER,
                        FW_IDCANCEL,
                        STEP_CONTACT_SUPPORT,
                        {"SENDING"},
                        0,
                        true},
        TRANSITION_CASE{"SendPopupNotCreated",
                        STEP_SEND,
                        1,
                        IDC_BUTTON1,
                        1,
                        CHECK_OLDER,
                        -1,
                        STEP_CONTACT_SUPPORT,
                        {"SENDING"},
                        0,
                        true},
        TRANSITION_CASE{"WaitLed", STEP_WAIT_LED, 1, IDC_BUTTON1, 1, CHECK_OLDER, FW_IDOK, STEP_UPDATED, {}, 0, true},
        TRANSITION_CASE{
            "UpdatedClose", STEP_UPDATED, 1, IDC_BUTTON1, 1, CHECK_OLDER, FW_IDOK, STEP_UPDATED, {}, FW_IDOK, false},
        TRANSITION_CASE{"ContactSupportClose",
                        STEP_CONTACT_SUPPORT,
                        2,
                        IDC_BUTTON1,
                        1,
                        CHECK_OLDER,
                        FW_IDOK,
                        STEP_CONTACT_SUPPORT,
                        {},
                        FW_IDOK,
                        false}),
    [](const testing::TestParamInfo<TRANSITION_CASE>& p) { return std::string(p.param.pszName); });

// Whole runs through the handlers, press after press.
TEST(WizardRun, RetryThenSuccessCountsTwoAttempts)
{
    CFakeOps ops;
    ops.queChecks = {CHECK_OLDER};
    // The first send fails and the second succeeds, so the send button has to be pressed twice.
    ops.queSends = {FW_IDCANCEL, FW_IDOK};
    CMainDlg dlg(nullptr, &ops);
    dlg.OnSplashDone(0, 0);
    // The presses in turn: check the version (step 2 to 3), confirm with the OK button (3 to 4), a
    // send that fails (stays on 4), a send that succeeds (4 to 5).
    for (unsigned nId : std::initializer_list<unsigned>{IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON1, IDC_BUTTON1})
        dlg.OnStepButton(nId);
    EXPECT_EQ(dlg.m_nStep, STEP_WAIT_LED);
    // A successful send counts as an attempt too: one failure and one success make 2.
    EXPECT_EQ(dlg.m_nSendTries, 2);
    EXPECT_EQ(ops.listPopups, (std::vector<std::string>{"POWER_OFF", "SENDING", "FAILED", "SENDING"}));
    // Two more presses leave the LED step for the updated step and then close the wizard there.
    dlg.OnStepButton(IDC_BUTTON1);
    dlg.OnStepButton(IDC_BUTTON1);
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.GetResult(), FW_IDOK);
}

// How far each kind of run came, as the program's exit status reads it.
TEST(WizardRun, RecordsHowTheRunEnded)
{
    const struct {
        const char* pszName;
        int nFound;
        std::deque<std::pair<int, int>> queChecks;
        std::deque<int> queSends;
        // Control ids in the order pressed. The title needs none, as OnSplashDone takes the wizard
        // past it.
        std::vector<unsigned> listPresses;  // after the title
        EWizardOutcome eOutcome;
    } CASES[] = {
        {"NoPackage", 0, {}, {}, {}, EWizardOutcome::NoUpdate},
        {"UpToDate", 1, {CHECK_UP_TO_DATE}, {}, {IDC_BUTTON1}, EWizardOutcome::UpToDate},
        {"CancelAtConfirm", 1, {CHECK_OLDER}, {}, {IDC_BUTTON1, IDC_BUTTON3}, EWizardOutcome::NoUpdate},
        {"ConnectionErrorThenClosed", 1, {CHECK_FAILED}, {}, {IDC_BUTTON1}, EWizardOutcome::NoUpdate},
        {"SentAndClosed",
         1,
         {CHECK_OLDER},
         {FW_IDOK},
         {IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON1, IDC_BUTTON1, IDC_BUTTON1},
         EWizardOutcome::Updated},
        {"SentAtTheSecondTry",
         1,
         {CHECK_OLDER},
         {FW_IDCANCEL, FW_IDOK},
         {IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON1, IDC_BUTTON1},
         EWizardOutcome::Updated},
        {"TwoFailedSends",
         1,
         {CHECK_OLDER},
         {FW_IDCANCEL, FW_IDCANCEL},
         {IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON1, IDC_BUTTON1, IDC_BUTTON1},
         EWizardOutcome::Failed},
    };
    // Each case gets its own fake and dialog, so neither the scripts nor the count of attempts
    // carry over from one run to the next.
    for (const auto& c : CASES) {
        CFakeOps ops;
        ops.nFound = c.nFound;
        ops.queChecks = c.queChecks;
        ops.queSends = c.queSends;
        CMainDlg dlg(nullptr, &ops);
        dlg.OnSplashDone(0, 0);
        for (unsigned nId : c.listPresses)
            dlg.OnStepButton(nId);
        // The outcome is read without asking whether the dialog has ended. SentAtTheSecondTry
        // stops on the LED step and must already read Updated, so the outcome has to be set by the
        // successful send and not by the closing button.
        EXPECT_EQ(dlg.m_eOutcome, c.eOutcome) << c.pszName;
    }
}

// Failed version checks are not counted against the user the way sends are: here three fail in a
// row and the fourth press still goes on to the confirm step.
TEST(WizardRun, FailedCheckRepeatsWithoutLimit)
{
    CFakeOps ops;
    ops.queChecks = {CHECK_FAILED, CHECK_FAILED, CHECK_FAILED, CHECK_OLDER};
    CMainDlg dlg(nullptr, &ops);
    dlg.OnSplashDone(0, 0);
    for (int i = 0; i < 3; ++i) {
        dlg.OnStepButton(IDC_BUTTON1);
        EXPECT_EQ(dlg.m_nStep, STEP_CONNECT);
    }
    dlg.OnStepButton(IDC_BUTTON1);
    EXPECT_EQ(dlg.m_nStep, STEP_CONFIRM);
    // One check for each press: three failures and the success. An earlier answer must not be kept
    // and used again.
    EXPECT_EQ(ops.nChecks, 4);
    EXPECT_FALSE(dlg.IsEnded());
}

TEST(WizardSteps, TableRowsAndPopups)
{
    // The one two-button step, and the only pop-up with a worker.
    for (int i = 0; i < STEP_COUNT; ++i)
        EXPECT_EQ(g_StepTable[i].nButtonImage2 != 0, i + 1 == STEP_CONFIRM) << "step " << i + 1;
    EXPECT_EQ(g_StepTable[STEP_TITLE - 1].nBackImage, IMG_TITLE);
    for (const POPUP_INFO* p : {&POPUP_LATEST, &POPUP_CONN_ERROR, &POPUP_POWER_OFF, &POPUP_FAILED}) {
        // The cast gives both sides the same unsigned type, so the comparison does not mix signed
        // and unsigned values.
        EXPECT_EQ(p->nTemplateId, static_cast<std::uint32_t>(IDD_POPUP));
        EXPECT_NE(p->nButtonImage, 0u);
    }
    // The template without a button and the button image 0 belong together: this pop-up is ended
    // by its worker's result, not by a press.
    EXPECT_EQ(POPUP_SENDING.nTemplateId, static_cast<std::uint32_t>(IDD_POPUP_NOBUTTON));
    EXPECT_EQ(POPUP_SENDING.nButtonImage, 0u);
}

// The rows and pop-ups as the wizard is known by them, written out here by
// hand against the screen catalogue they are generated from
// (resources/Screens.txt): relative image ids, templates and handlers.
TEST(WizardSteps, TableAndPopupsHoldTheKnownIds)
{
    const struct {
        int nStep;
        // Image ids relative to the language block, so they hold for every language; 0 stands for
        // no overlay or no button.
        std::uint32_t nBack, nOverlay, nFace, nFace2;
        PFN_STEP_HANDLER pfnHandler;
    } arrRows[] = {
        {1, 1, 0, 0, 0, &CMainDlg::StepStart},     {2, 2, 4, 17, 0, &CMainDlg::StepCheckVersion},
        {3, 2, 5, 17, 18, &CMainDlg::StepConfirm}, {4, 2, 7, 17, 0, &CMainDlg::StepSend},
        {5, 2, 8, 17, 0, &CMainDlg::StepNext},     {6, 2, 9, 19, 0, &CMainDlg::StepClose},
        {7, 2, 10, 19, 0, &CMainDlg::StepClose},
    };
    // An ASSERT, because the rows below index the table up to 7 - 1; with a shorter table the loop
    // would read past its end.
    ASSERT_EQ(STEP_COUNT, 7);
    EXPECT_EQ(STEP_CONNECT, 2);
    EXPECT_EQ(STEP_SEND, 4);
    EXPECT_EQ(STEP_CONTACT_SUPPORT, 7);
    for (const auto& r : arrRows) {
        const STEP_INFO& row = g_StepTable[r.nStep - 1];
        EXPECT_EQ(row.nBackImage, r.nBack) << "step " << r.nStep;
        EXPECT_EQ(row.nOverlayImage, r.nOverlay) << "step " << r.nStep;
        EXPECT_EQ(row.nButtonImage, r.nFace) << "step " << r.nStep;
        EXPECT_EQ(row.nButtonImage2, r.nFace2) << "step " << r.nStep;
        EXPECT_TRUE(row.pfnHandler == r.pfnHandler) << "step " << r.nStep;
    }
    const struct {
        const POPUP_INFO* pInfo;
        std::uint32_t nTemplate, nFrame, nFace;
    } arrPopups[] = {
        {&POPUP_LATEST, 203, 11, 19}, {&POPUP_CONN_ERROR, 203, 12, 17}, {&POPUP_POWER_OFF, 203, 13, 17},
        {&POPUP_SENDING, 204, 16, 0}, {&POPUP_FAILED, 203, 15, 20},
    };
    for (const auto& p : arrPopups) {
        // Adds the frame's image id to the failure messages of this round; the ids differ from
        // pop-up to pop-up, so the id tells which one failed.
        SCOPED_TRACE(p.nFrame);
        EXPECT_EQ(p.pInfo->nTemplateId, p.nTemplate);
        EXPECT_EQ(p.pInfo->nBackImage, 3u);
        EXPECT_EQ(p.pInfo->arrFrames[0], p.nFrame);
        // A frame list ends at its first zero, so zeros in the other three places make this a
        // still picture that the frame timer cannot change.
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(p.pInfo->arrFrames[i], 0u) << "one frame";
        EXPECT_EQ(p.pInfo->nButtonImage, p.nFace);
    }
}

// What a screen reader hears: every screen, pop-up and button face the
// wizard shows has its words, in every language the pictures come in.
TEST(AccessibleTexts, EveryScreenPopupAndButtonHasItsWords)
{
    std::vector<unsigned> arrScreens;
    std::vector<unsigned> arrFaces;
    for (const STEP_INFO& row : g_StepTable) {
        // The words belong to the overlay where a step has one, since the steps after the title
        // share one background. The title has no overlay, so its background stands for the screen.
        arrScreens.push_back(row.nOverlayImage != 0 ? row.nOverlayImage : row.nBackImage);
        for (const unsigned nFace : {row.nButtonImage, row.nButtonImage2})
            if (nFace != 0)
                arrFaces.push_back(nFace);
    }
    for (const POPUP_SCREEN& popup : ARR_POPUP_SCREENS) {
        // The first frame stands for the whole pop-up when its words are looked up.
        arrScreens.push_back(popup.pInfo->arrFrames[0]);
        if (popup.pInfo->nButtonImage != 0)
            arrFaces.push_back(popup.pInfo->nButtonImage);
    }
    // Added by hand because neither a row of the step table nor a pop-up leads to this picture.
    arrScreens.push_back(IMG_RESTART_NOT_TAKEN);
    // Goes through every pair of language and picture, so a single missing translation fails and
    // is reported with its block in hex and its image in decimal.
    for (const std::uint16_t wBlock : ARR_IMAGE_LANGUAGE_BLOCKS) {
        for (const unsigned nImage : arrScreens) {
            const SAccessibleText text = ScreenSpeech(nImage, wBlock);
            EXPECT_FALSE(text.strName.empty()) << std::hex << wBlock << " image " << std::dec << nImage;
            EXPECT_FALSE(text.strDescription.empty()) << std::hex << wBlock << " image " << std::dec << nImage;
        }
        for (const unsigned nFace : arrFaces)
            EXPECT_FALSE(ButtonSpeech(nFace, wBlock).empty()) << std::hex << wBlock << " face " << std::dec << nFace;
    }
    // Pictures without words say nothing.
    EXPECT_TRUE(ScreenSpeech(IMG_BACKGROUND, 0x0900).strName.empty());
    // Face 0 means no button, so asking for its words must give an empty text and not fail.
    EXPECT_TRUE(ButtonSpeech(0, 0x0900).empty());
}

// The success screen says what its band and version box show; the
// contact-support texts end with the address the picture shows.
TEST(AccessibleTexts, SuccessScreenFollowsTheRestart)
{
    // Takes the expected words from the same table as the code under test. The cases thus check
    // how the parts are put together, their order, line breaks and captions, and stay valid when a
    // translation is reworded.
    const auto t = [](const char* pszKey) { return LoadText(pszKey, 0x0700); };
    const struct {
        const char* pszName;
        // The picture whose words are wanted and the band laid over it; band 0 adds no line.
        unsigned nText, nBand;
        // The version in the device and the version sent. An empty string adds no line, as the
        // "waiting" case shows, where the band's text comes last.
        const wchar_t* pszVersion;
        const wchar_t* pszSent;
        std::wstring strName, strDescription;
    } arrCases[] = {
        {"no watch", IMG_UPDATED, 0, L"", L"", t("updated.head"), L"Schritt 5 von 5\n" + t("updated.body")},
        {"waiting", IMG_UPDATED, IMG_RESTART_WAITING, L"", L"", t("updated.head"),
         L"Schritt 5 von 5\n" + t("updated.body") + L"\n" + t("restart.waiting")},
        {"confirmed", IMG_UPDATED, IMG_RESTART_CONFIRMED, L"1.21", L"", t("updated.head"),
         L"Schritt 5 von 5\n" + t("updated.body") + L"\n" + t("restart.confirmed") + L"\nVersion 1.21"},
        // Both boxes, as captioned.
        {"not taken", IMG_RESTART_NOT_TAKEN, 0, L"1.10", L"1.20", t("restart.nottaken.head"),
         t("restart.nottaken.body") + L" support@example.com\nGesendet 1.20\nIm Ger\u00E4t 1.10"},
        {"contact support", IMG_CONTACT_SUPPORT, 0, L"", L"", t("support.head"),
         t("support.body") + L" support@example.com"},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        // For "confirmed" the parts are, a line each: the step, the body, the band's text and
        // "Version 1.21". For "not taken" the address follows the body after a space, then come
        // the sent version 1.20 and the device's 1.10, in that order.
        const SAccessibleText text = ScreenSpeechWithBand(c.nText, c.nBand, c.pszVersion, c.pszSent, 0x0700);
        EXPECT_EQ(text.strName, c.strName);
        EXPECT_EQ(text.strDescription, c.strDescription);
    }
    // The chosen language is the state's.
    EXPECT_EQ(ScreenSpeech(IMG_CONNECT).strName, L"Connect the machine");
    // No block is passed here, so the English words depend on the 0x0900 that CEnglishPictures has
    // put into the state.
    EXPECT_EQ(ButtonSpeech(IMG_BTN_TRY_AGAIN), L"TRY AGAIN");
}

// What the pictures show beside the words: the step of the strip of dots
// on the step screens, as many as it has dots, and the caption that adds
// to a body; the pop-ups and the support screen have neither.
TEST(AccessibleTexts, StepScreensSayTheirStepAndTheCaptionThatHelps)
{
    const struct {
        unsigned nImage;
        const wchar_t* pszFirstLine;
    } arrCases[] = {
        {IMG_CONNECT, L"Step 1 of 5"},  {IMG_CONFIRM, L"Step 2 of 5"}, {IMG_BOOT_MODE, L"Step 3 of 5"},
        {IMG_WAIT_LED, L"Step 4 of 5"}, {IMG_UPDATED, L"Step 5 of 5"},
    };
    for (const auto& c : arrCases) {
        const std::wstring strDescription = ScreenSpeech(c.nImage, 0x0900).strDescription;
        // Takes the text up to the first line break. If there is none, find gives npos and the
        // whole text is compared, so a step line that has run into the body fails as well.
        EXPECT_EQ(strDescription.substr(0, strDescription.find(L'\n')), c.pszFirstLine) << c.nImage;
    }
    const std::wstring strLed = ScreenSpeech(IMG_WAIT_LED, 0x0900).strDescription;
    // The text after the last line break, which is where the caption must stand.
    EXPECT_EQ(strLed.substr(strLed.rfind(L'\n') + 1), LoadText("label.pause_button", 0x0900));
    // The whole text once more, so that nothing can slip in between the step line, the body and
    // the caption.
    EXPECT_EQ(strLed, L"Step 4 of 5\n" + LoadText("led.body", 0x0900) + L"\n" + LoadText("label.pause_button", 0x0900));
    // Looks for "Step" anywhere in the text, not just on the first line, so the English bodies of
    // these pictures must not use the capitalised word either.
    for (const unsigned nImage : {IMG_POP_POWER_OFF, IMG_POP_SENDING, IMG_CONTACT_SUPPORT, IMG_RESTART_NOT_TAKEN})
        EXPECT_EQ(ScreenSpeech(nImage, 0x0900).strDescription.find(L"Step"), std::wstring::npos) << nImage;
}

// The main dialog's key filter, before any window exists.
struct KEY_CASE {
    const char* pszName;
    int nStep;
    unsigned nMsg;
    FW_WPARAM wKey;
    // True when PreTranslateMessage handles the key itself and it must not be passed on to the
    // dialog.
    bool bSwallowed;
};
void PrintTo(const KEY_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class MainKeyFilter : public testing::TestWithParam<KEY_CASE> {};

// Calls the filter directly with a message that belongs to no window. Swallowing a key must do
// nothing else: the dialog has to be still running afterwards.
TEST_P(MainKeyFilter, SwallowsEscapeAlwaysAndEnterOnTheTitle)
{
    const KEY_CASE& c = GetParam();
    CFakeOps ops;
    CMainDlg dlg(nullptr, &ops);
    dlg.m_nStep = c.nStep;
    EXPECT_EQ(dlg.PreTranslateMessage(FW_MSG{0, c.nMsg, c.wKey, 0}), c.bSwallowed);
    EXPECT_FALSE(dlg.IsEnded());
}

// Two rows fix the limits of the filter: a released Enter on the title and Escape with Alt held
// come as other messages than FW_WM_KEYDOWN and pass through, although the same keys pressed
// plainly would be swallowed there.
INSTANTIATE_TEST_SUITE_P(Wizard, MainKeyFilter,
                         testing::Values(KEY_CASE{"EscapeOnTitle", 1, FW_WM_KEYDOWN, FW_VK_ESCAPE, true},
                                         KEY_CASE{"EscapeOnOneButtonStep", 2, FW_WM_KEYDOWN, FW_VK_ESCAPE, true},
                                         KEY_CASE{"EscapeOnTwoButtonStep", 3, FW_WM_KEYDOWN, FW_VK_ESCAPE, true},
                                         KEY_CASE{"EscapeOnLastStep", 7, FW_WM_KEYDOWN, FW_VK_ESCAPE, true},
                                         KEY_CASE{"EnterOnTitle", 1, FW_WM_KEYDOWN, FW_VK_RETURN, true},
                                         KEY_CASE{"EnterLaterPassesOn", 2, FW_WM_KEYDOWN, FW_VK_RETURN, false},
                                         KEY_CASE{"EnterReleaseNotLookedAt", 1, FW_WM_KEYUP, FW_VK_RETURN, false},
                                         KEY_CASE{"AltEscapeNotLookedAt", 2, FW_WM_SYSKEYDOWN, FW_VK_ESCAPE, false},
                                         KEY_CASE{"OtherKey", 1, FW_WM_KEYDOWN, 'A', false}),
                         [](const testing::TestParamInfo<KEY_CASE>& p) { return std::string(p.param.pszName); });

TEST(ButtonLayout, OneButtonUsesTheCentre)
{
    // A second face of 0 is what selects the one-button layout.
    const BUTTON_LAYOUT layout = ChooseButtonLayout(IMG_BTN_OK, 0);
    EXPECT_EQ(layout.nDefId, static_cast<unsigned>(IDC_BUTTON1));
    // Place 0 is the centre button; places 1 and 2 are the pair used when there are two faces.
    const BUTTON_STATE& centre = layout.arrButtons[0];
    EXPECT_EQ(centre.nId, static_cast<unsigned>(IDC_BUTTON1));
    EXPECT_TRUE(centre.bEnabled && centre.bVisible);
    EXPECT_EQ(centre.nFace, IMG_BTN_OK);
    // The unused pair must be disabled as well as hidden, so that it cannot be reached from the
    // keyboard.
    for (int i : {1, 2})
        EXPECT_FALSE(layout.arrButtons[i].bEnabled || layout.arrButtons[i].bVisible) << i;
}

TEST(ButtonLayout, TwoButtonsPutTheFirstFaceOnTheRight)
{
    const BUTTON_LAYOUT layout = ChooseButtonLayout(IMG_BTN_OK, IMG_BTN_CANCEL);
    // With two faces the default moves to IDC_BUTTON2, the button with the first face. That is the
    // id which the confirm step takes as its OK; its other ids cancel.
    EXPECT_EQ(layout.nDefId, static_cast<unsigned>(IDC_BUTTON2));
    // The centre button is switched off here, so the three are never shown together.
    EXPECT_FALSE(layout.arrButtons[0].bEnabled || layout.arrButtons[0].bVisible);
    EXPECT_EQ(layout.arrButtons[1].nId, static_cast<unsigned>(IDC_BUTTON2));
    EXPECT_EQ(layout.arrButtons[1].nFace, IMG_BTN_OK);
    EXPECT_EQ(layout.arrButtons[2].nId, static_cast<unsigned>(IDC_BUTTON3));
    EXPECT_EQ(layout.arrButtons[2].nFace, IMG_BTN_CANCEL);
    EXPECT_TRUE(layout.arrButtons[1].bVisible && layout.arrButtons[2].bVisible);
}

// The pop-up's frame list and sequence.
TEST(PopupFrames, StepThroughInOrderAndWrap)
{
    // The zero in the fourth place ends the list, which leaves three frames.
    const std::uint32_t arrFrames[4] = {IMG_POP_LATEST, IMG_POP_CONN_ERROR, IMG_POP_POWER_OFF, 0};
    CPopupDlg dlg(IDD_POPUP, IMG_POPUP_BACKGROUND, arrFrames, IMG_BTN_OK, nullptr);
    ASSERT_EQ(dlg.GetFrameCount(), 3u);
    // Filled with the state before the first tick, so four ticks give five entries.
    std::vector<const CBitmap*> listSeen{dlg.GetFrame()};
    std::vector<int> listIndex{dlg.GetFrameIndex()};
    for (int i = 0; i < 4; ++i) {
        // Calls the timer's handler directly, so the test needs neither a window nor real time.
        // With three frames the index goes 0, 1, 2, then back to 0 and on to 1.
        dlg.OnTimer(IDT_POPUP_FRAME);
        listSeen.push_back(dlg.GetFrame());
        listIndex.push_back(dlg.GetFrameIndex());
    }
    EXPECT_EQ(listIndex, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_NE(listSeen[0], listSeen[1]);
    EXPECT_NE(listSeen[1], listSeen[2]);
    // After the wrap the very same bitmap comes back, so the pop-up goes through frames it holds.
    EXPECT_EQ(listSeen[3], listSeen[0]);
    EXPECT_NE(dlg.GetFrame(), nullptr);
}

struct FRAME_LIST_CASE {
    const char* pszName;
    std::uint32_t arrFrames[5];  // the fifth is past the end: never read
    // False passes a null pointer in place of the array, which must count as an empty list.
    bool bList;
    std::size_t nCount;
    // Not the same as a count above zero: a list may have frames while its first image does not
    // exist.
    bool bFirstLoaded;
};
void PrintTo(const FRAME_LIST_CASE& c, std::ostream* os)
{
    *os << c.pszName;
}

class PopupFrameList : public testing::TestWithParam<FRAME_LIST_CASE> {};

TEST_P(PopupFrameList, EndsAtTheFirstZeroOrAfterFour)
{
    const FRAME_LIST_CASE& c = GetParam();
    // The frames and the background are there as soon as the constructor is done; OnInitDialog is
    // not needed for them.
    CPopupDlg dlg(IDD_POPUP, IMG_POPUP_BACKGROUND, c.bList ? c.arrFrames : nullptr, IMG_BTN_OK, nullptr);
    EXPECT_EQ(dlg.GetFrameCount(), c.nCount);
    EXPECT_EQ(dlg.GetFrame() != nullptr, c.bFirstLoaded);
    // Holds for every row: an empty or missing frame list must not keep the background from
    // loading.
    EXPECT_NE(dlg.GetBackground(), nullptr);
}

// FourFrames has a fifth id that is not zero and still must count 4, which shows that the limit
// works without a closing zero. FirstZero counts 0 although ids follow, because nothing after the
// first zero is looked at.
INSTANTIATE_TEST_SUITE_P(Popup, PopupFrameList,
                         testing::Values(FRAME_LIST_CASE{"OneFrame", {IMG_POP_SENDING, 0, 0, 0, 0}, true, 1, true},
                                         FRAME_LIST_CASE{"FourFrames", {11, 12, 13, 15, 16}, true, 4, true},
                                         FRAME_LIST_CASE{"FirstZero", {0, 12, 13, 0, 0}, true, 0, false},
                                         FRAME_LIST_CASE{"NoList", {0, 0, 0, 0, 0}, false, 0, false},
                                         // An absent image keeps its place in the sequence.
                                         FRAME_LIST_CASE{
                                             "AbsentFirstFrame", {6, IMG_POP_FAILED, 0, 0, 0}, true, 2, false}),
                         [](const testing::TestParamInfo<FRAME_LIST_CASE>& p) { return std::string(p.param.pszName); });

TEST(PopupFrames, AbsentFrameShowsNothingWhileCurrent)
{
    // Image 14 does not exist, yet it is counted, so the list has two frames and the second is
    // empty.
    const std::uint32_t arrFrames[4] = {IMG_POP_FAILED, 14, 0, 0};
    CPopupDlg dlg(IDD_POPUP, IMG_POPUP_BACKGROUND, arrFrames, 0, nullptr);
    ASSERT_EQ(dlg.GetFrameCount(), 2u);
    dlg.OnTimer(IDT_POPUP_FRAME);
    EXPECT_EQ(dlg.GetFrameIndex(), 1);
    EXPECT_EQ(dlg.GetFrame(), nullptr);
    // The second tick wraps from 1 to 0, and the picture that does exist is shown again.
    dlg.OnTimer(IDT_POPUP_FRAME);
    EXPECT_NE(dlg.GetFrame(), nullptr);
    // Button image 0 leaves the button without a picture.
    EXPECT_EQ(dlg.GetButton().GetImage(), nullptr);
}

// The pop-up's key filter: Escape always; Enter once a worker was started.
std::atomic<int> g_nWorkerCalls{0};
// Runs on the pop-up's own thread while the test runs on another, which is why the counter is
// atomic. It returns at once, so it may be over before the test's next line.
int CountingWorker(CAppState&, ITransferProgress*, const std::stop_token&)
{
    ++g_nWorkerCalls;
    return 1;
}

TEST(PopupKeyFilter, EscapeAlwaysEnterOnlyWithAWorker)
{
    const FW_MSG msgEscape{0, FW_WM_KEYDOWN, FW_VK_ESCAPE, 0};
    const FW_MSG msgEnter{0, FW_WM_KEYDOWN, FW_VK_RETURN, 0};

    // No worker is given, so Enter must pass through even after OnInitDialog, or the message could
    // not be confirmed from the keyboard.
    CPopupDlg dlgMessage(POPUP_CONN_ERROR);
    dlgMessage.OnInitDialog();
    EXPECT_TRUE(dlgMessage.PreTranslateMessage(msgEscape));
    EXPECT_FALSE(dlgMessage.PreTranslateMessage(msgEnter));

    // The counter is shared by the tests of this file, so each test that reads it sets it back
    // first.
    g_nWorkerCalls = 0;
    {
        // The inner scope is what makes the count reliable: it is read after the destructor has
        // waited for the worker.
        CPopupDlg dlgProgress(POPUP_SENDING, &CountingWorker);
        // Shows that the filter goes by a started worker and not by the template or the pointer
        // handed in.
        EXPECT_FALSE(dlgProgress.PreTranslateMessage(msgEnter));  // nothing started yet
        dlgProgress.OnInitDialog();
        // Must be true even if CountingWorker has already returned, because it tells that a thread
        // was started, not that it is still running. The checks on Enter below rely on this.
        ASSERT_TRUE(dlgProgress.HasWorkerThread());
        EXPECT_TRUE(dlgProgress.PreTranslateMessage(msgEscape));
        EXPECT_TRUE(dlgProgress.PreTranslateMessage(msgEnter));
        // The close request does not end a progress pop-up.
        dlgProgress.OnCancel();
        EXPECT_FALSE(dlgProgress.IsEnded());
    }  // the destructor waits for the worker
    EXPECT_EQ(g_nWorkerCalls, 1);
}

TEST(PopupWorker, NotStartedForAMessagePopupWithoutWindow)
{
    // With a button template the worker is never called.
    g_nWorkerCalls = 0;
    {
        CPopupDlg dlg(POPUP_FAILED, &CountingWorker);
        EXPECT_EQ(dlg.GetFrameCount(), 1u);
    }
    EXPECT_EQ(g_nWorkerCalls, 0);
}

TEST(FwThread, WaitHonoursItsLimit)
{
    std::atomic<bool> bRelease{false};
    CFwThread thread;
    // With no thread there is nothing to wait for, so the answer is true, the same as for a thread
    // that has ended.
    EXPECT_TRUE(thread.Wait(10));  // nothing started
    // This worker ignores the stop token and loops until bRelease is set. The flag is declared
    // before the thread, so it is destroyed after it and the reference stays good while the thread
    // lives.
    ASSERT_TRUE(thread.Start([&](const std::stop_token&) {
        while (!bRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    // A second Start is refused while the first thread runs, and the running one is left as it is.
    EXPECT_FALSE(thread.Start([](const std::stop_token&) {}));  // one thread per object
    const auto tStart = std::chrono::steady_clock::now();
    // False means that the time ran out and the thread is still working; the thread itself is not
    // touched.
    EXPECT_FALSE(thread.Wait(100));
    // 95 instead of 100 leaves a little room for the grain of the timers. The point is that Wait
    // must not return early.
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(95));
    // Must come before the test ends, since this flag alone lets the worker leave its loop.
    bRelease = true;
    // The 5000 ms is an upper limit for slow machines; Wait returns as soon as the thread has
    // ended.
    EXPECT_TRUE(thread.Wait(5000));
}

// An exception that leaves a worker ends its thread, not the process: the
// thread counts as ended and the debugger output says what it was.
TEST(FwThread, ExceptionEndsTheThreadNotTheProcess)
{
    // Created before the thread is started, so that what the thread writes when the exception
    // arrives is caught.
    CDebugCapture capture;
    CFwThread thread;
    ASSERT_TRUE(thread.Start([](const std::stop_token&) { throw std::runtime_error("pipe broke"); }));
    // Besides showing that the thread counts as ended, this makes sure that the output is complete
    // before it is read.
    EXPECT_TRUE(thread.Wait(5000));
    const std::wstring strText = capture.Text();
    EXPECT_NE(strText.find(L"exception: pipe broke"), std::wstring::npos)
        << "debugger output: " << testing::PrintToString(strText);
}

// A progress pop-up that ends otherwise than by its worker's result (the
// window system took it down) stops its worker and has waited for its end
// when it has gone: no worker is left to post to the windows or the
// backend that go next. The stop comes at once, so the UI thread does not
// hang for the rest of a transfer.
std::atomic<bool> g_bWorkerEnded{false};
std::atomic<bool> g_bWorkerStopped{false};
// Stands in for a long transfer. It looks at the stop token every 5 ms, so a request ends it
// almost at once.
int SlowWorker(CAppState&, ITransferProgress*, const std::stop_token& stop)
{
    // The 6 seconds end the worker even when no stop is asked for, so a missing request shows as
    // failed checks and not as a test that hangs.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Tells the two ways out of the loop apart: a stop request or the time running out.
    g_bWorkerStopped = stop.stop_requested();
    // What a worker does after its operation: its result goes by post.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set as the last thing and after the pause, so a pop-up that asks for the stop but does not
    // wait would be gone while this is still false.
    g_bWorkerEnded = true;
    return 1;
}

TEST(PopupWorker, EndingBeforeTheWorkerStopsItAndWaitsForItsEnd)
{
    g_bWorkerEnded = false;
    g_bWorkerStopped = false;
    // Held by pointer so that the moment of its destruction can be chosen and timed.
    auto pDlg = std::make_unique<CPopupDlg>(POPUP_SENDING, &SlowWorker);
    pDlg->OnInitDialog();
    ASSERT_TRUE(pDlg->HasWorkerThread());
    const auto tStart = std::chrono::steady_clock::now();
    // Runs the destructor, which has to ask for the stop and then wait until SlowWorker has
    // returned.
    pDlg.reset();
    const auto msTaken =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart);
    EXPECT_TRUE(g_bWorkerEnded) << "the worker runs on after its pop-up has gone";
    EXPECT_TRUE(g_bWorkerStopped) << "the worker was not asked to stop";
    // The limit lies well between the two possible times: about 55 ms when the stop is honoured,
    // and 6 seconds when the whole operation is waited for.
    EXPECT_LT(msTaken.count(), 3000) << "the pop-up's end waited for the whole operation";
}

// A window callback that throws: the message counts as handled (0) and the
// debugger output says so; nothing reaches the window system's loop, which
// would end the process.
class CThrowingWnd : public CFwDialog {
public:
    CThrowingWnd() : CFwDialog(nullptr) {}

protected:
    FW_LPARAM OnMessage(unsigned, FW_WPARAM, FW_LPARAM) override { throw std::runtime_error("no memory"); }
    // Throws an int, which is not a std::exception, so a handler for that type alone would let it
    // out. FwDispatch has to catch everything.
    void OnTimer(unsigned) override { throw 42; }
};

TEST(FwDispatch, ExceptionsStayInTheCallback)
{
    CThrowingWnd wnd;
    CDebugCapture capture;
    // The first message ends up in OnMessage and the second in OnTimer, so both kinds of exception
    // are met.
    for (const FW_MSG& msg : {FW_MSG{0, FW_WM_APP + 1, 0, 0}, FW_MSG{0, FW_WM_TIMER, 1, 0}}) {
        // Starts at -1 so that the 0 checked below can come from nowhere but FwDispatch.
        FW_LPARAM nResult = -1;
        EXPECT_NO_THROW(nResult = wnd.FwDispatch(msg)) << "message " << msg.message;
        EXPECT_EQ(nResult, 0);
    }
    const std::wstring strText = capture.Text();
    // The text of the first exception is looked for; the int thrown by the timer has no text to
    // report.
    EXPECT_NE(strText.find(L"no memory"), std::wstring::npos) << testing::PrintToString(strText);
}

TEST(DialogTemplates, DialogUnitsBecomePixelsAsForArial8At96Dpi)
{
    const FW_DIALOG_TEMPLATE* pMain = FindDialogTemplate(IDD_QUELT_DIALOG);
    const FW_DIALOG_TEMPLATE* pPopup = FindDialogTemplate(IDD_POPUP);
    ASSERT_NE(pMain, nullptr);
    ASSERT_NE(pPopup, nullptr);
    // The windows come out at half the pictures' authoring size.
    EXPECT_EQ(FwDluToPixelsX(pMain->cx), 693);
    EXPECT_EQ(FwDluToPixelsY(pMain->cy), 474);
    EXPECT_EQ(FwDluToPixelsX(pPopup->cx), 483);
    EXPECT_EQ(FwDluToPixelsY(pPopup->cy), 352);
    EXPECT_EQ(FwDluToPixelsX(120), 180);
    EXPECT_EQ(FwDluToPixelsY(32), 56);
    // Halves round away from zero, as MulDiv does.
    EXPECT_EQ(FwDluToPixelsX(171), 257);
    EXPECT_EQ(FwDluToPixelsY(205), 359);
    EXPECT_EQ(FindDialogTemplate(IDD_SPLASH)->controls.size(), 0u);
    EXPECT_EQ(FindDialogTemplate(IDD_POPUP_NOBUTTON)->controls.size(), 0u);
    // An unknown id gives null and no error, so a caller has to check before using the template.
    EXPECT_EQ(FindDialogTemplate(999), nullptr);
}

// The sending pop-up's figures and bar.
struct SHARE_CASE {
    std::uint64_t qwSent;
    std::uint64_t qwTotal;
    // Seconds left of the settle wait; -1 means that the wait has not begun. From 0 upwards the
    // figures show seconds in place of the percentage.
    std::int64_t nSettle;
    int nPercent;
    const wchar_t* pszFigures;
    int cxFill;  // of a bar 1000 wide
};

// The rows have no names and the suite gives no name function, so the three numbers printed here
// are what identifies a failing row.
void PrintTo(const SHARE_CASE& c, std::ostream* os)
{
    *os << c.qwSent << "_of_" << c.qwTotal << "_settle_" << c.nSettle;
}

class ProgressShare : public testing::TestWithParam<SHARE_CASE> {};

TEST_P(ProgressShare, NeverFullBeforeTheLastByte)
{
    const SHARE_CASE& c = GetParam();
    const STransferProgress progress{c.qwSent, c.qwTotal, c.nSettle};
    // Rounded down: 2048 of 5000 is 40.96 and gives 40, and 4999 of 5000 is 99.98 and gives 99.
    // Rounding to the nearest would show 100% with a byte still to send.
    EXPECT_EQ(ProgressPercent(progress), c.nPercent);
    EXPECT_EQ(ProgressFigures(progress), c.pszFigures);
    // Placed away from the origin so that a fill which forgets the bar's own offset is noticed;
    // 1100 - 100 makes it 1000 wide.
    const FW_RECT rcBar{100, 50, 1100, 80};
    const FW_RECT rcFill = ProgressFillRect(rcBar, progress);
    EXPECT_EQ(rcFill.left, 100);
    // The fill is rounded down from the bytes, not from the percentage: 2048 of 5000 on 1000
    // pixels is 409.6 and gives 409, where 40% would give 400.
    EXPECT_EQ(rcFill.Width(), c.cxFill);
    EXPECT_EQ(rcFill.top, 50);
    EXPECT_EQ(rcFill.bottom, 80);
}

constexpr std::uint64_t QW_HUGE = (std::uint64_t{1} << 62) + 3;  // sent * 100 would not fit

// A total of 0 must give an empty text and an empty bar without a division by it. In the row just
// above half of QW_HUGE, both integer divisions drop their remainder, so the sum is slightly less
// than 0.501 of the total and the bar gets 500, not 501.
INSTANTIATE_TEST_SUITE_P(Table, ProgressShare,
                         testing::Values(SHARE_CASE{0, 0, -1, 0, L"", 0},  // before the package was read
                                         SHARE_CASE{0, 5000, -1, 0, L"0%", 0},
                                         SHARE_CASE{2048, 5000, -1, 40, L"40%", 409},
                                         SHARE_CASE{4999, 5000, -1, 99, L"99%", 999},  // one byte short
                                         SHARE_CASE{5000, 5000, -1, 100, L"100%", 1000},
                                         SHARE_CASE{5000, 5000, 9, 100, L"9 s", 1000},  // the settle wait
                                         SHARE_CASE{5000, 5000, 0, 100, L"0 s", 1000},
                                         SHARE_CASE{QW_HUGE / 2 + QW_HUGE / 1000, QW_HUGE, -1, 50, L"50%", 500},
                                         SHARE_CASE{QW_HUGE - 1, QW_HUGE, -1, 99, L"99%", 999},
                                         SHARE_CASE{QW_HUGE, QW_HUGE, -1, 100, L"100%", 1000}));

// Which of the reports reach the pop-up, one per piece at the times given.
struct THROTTLE_STEP {
    // Milliseconds after the test's t0, not after the step before.
    int nMs;
    std::uint64_t qwSent;
    std::int64_t nSettle;
    bool bPassed;
};

TEST(ProgressThrottle, PassesAboutTenASecondAndEveryTurnOfPhase)
{
    CProgressThrottle throttle(100ms);
    // The times are made up and handed to Take, so the test does not sleep and does not depend on
    // the machine's speed.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    // The gap is counted from the last report that passed. At 150 ms that was 50 ms ago, so the
    // report is held; at 160 ms it was 60 ms ago, but all 9000 bytes are sent, so it passes. At
    // 2200 ms it was just 39 ms ago, and the change from 1 second to 0 lets it through.
    const std::vector<THROTTLE_STEP> steps = {
        {0, 0, -1, true},                                                      // the first
        {1, 2048, -1, false},   {99, 4096, -1, false}, {100, 6144, -1, true},  // the gap has passed
        {150, 8192, -1, false}, {160, 9000, -1, true},                         // the last byte, at once
        {161, 9000, 3, true},                                                  // the settle wait begins
        {170, 9000, 3, false},                                                 // the same second again
        {1161, 9000, 2, true},  {2161, 9000, 1, true}, {2200, 9000, 0, true},
    };
    // The steps must run in this order, because the throttle remembers the last report it let
    // through and judges the next one by it.
    for (const THROTTLE_STEP& step : steps)
        EXPECT_EQ(
            throttle.Take(STransferProgress{step.qwSent, 9000, step.nSettle}, t0 + std::chrono::milliseconds(step.nMs)),
            step.bPassed)
            << step.nMs << " ms";

    // A flood of one report a millisecond for two seconds: about twenty.
    CProgressThrottle flood(100ms);
    int nPassed = 0;
    for (int i = 0; i < 2000; ++i)
        nPassed += flood.Take(STransferProgress{std::uint64_t(i) + 1, 1u << 30, -1}, t0 + std::chrono::milliseconds(i))
                       ? 1
                       : 0;
    // Those at 0, 100, 200 and so on up to 1900 ms pass, which makes 20. The total of 2^30 is far
    // from reached, so the rule for the last byte adds none.
    EXPECT_EQ(nPassed, 20);
}

// A surface that keeps the rectangles filled.
class CRecordingDC final : public CFwDC {
public:
    void DrawBitmap(const CBitmap&, const FW_RECT&) override {}
    // Keeps the source rectangle and the target point. No target size is given, so a part takes as
    // much room on the surface as in its source, and the tests below reckon with that.
    void DrawBitmapPart(const CBitmap&, const FW_RECT& rcSource, int x, int y) override
    {
        m_listParts.push_back({rcSource, x, y});
    }
    struct PART {
        FW_RECT rcSource;
        int x;
        int y;
    };
    std::vector<PART> m_listParts;
    void EraseBackground(const FW_RECT&) override {}
    void DrawAppIcon(int, int) override {}
    // Both lists grow together, so the same index gives a rectangle and its colour, in the order
    // of drawing.
    void FillSolidRect(const FW_RECT& rc, std::uint32_t dwRgb) override
    {
        m_listRects.push_back(rc);
        m_listColours.push_back(dwRgb);
    }
    std::vector<FW_RECT> m_listRects;
    std::vector<std::uint32_t> m_listColours;
};

struct FIGURE_CASE {
    const wchar_t* pszText;
    // A digit is its own cell number, 0 to 9; the other signs have the FIG_ constants.
    std::vector<int> listGlyphs;
};

// The unit is a single picture, however many letters it has: "sn" and the six Thai characters
// become one FIG_UNIT each. A no-break space and a plain one give the same cell, and where the
// text has no space, as in the Japanese seconds, none is added.
TEST(FigureGlyphs, TextBecomesTheStripsCells)
{
    const FIGURE_CASE arrCases[] = {
        {L"50%", {5, 0, FIG_PERCENT}},
        {L"%50", {FIG_PERCENT, 5, 0}},
        {L"50\u00A0%", {5, 0, FIG_SPACE, FIG_PERCENT}},
        {L"50 %", {5, 0, FIG_SPACE, FIG_PERCENT}},
        {L"9 s", {9, FIG_SPACE, FIG_UNIT}},
        {L"10 sn", {1, 0, FIG_SPACE, FIG_UNIT}},
        {L"9\u79D2", {9, FIG_UNIT}},
        {L"9 \u0E27\u0E34\u0E19\u0E32\u0E17\u0E35", {9, FIG_SPACE, FIG_UNIT}},
        {L"1.20", {1, FIG_DOT, 2, 0}},
        {L"", {}},
    };
    for (const FIGURE_CASE& c : arrCases)
        EXPECT_EQ(FigureGlyphs(c.pszText), c.listGlyphs) << testing::PrintToString(std::wstring(c.pszText));
}

// The formats come from each language's text table.
TEST(FigureFormat, EachLanguageWritesItsOwn)
{
    struct {
        std::uint16_t wBase;
        const wchar_t* pszPercent;
        const wchar_t* pszSeconds;
    } const arrCases[] = {
        {0x0900, L"50%", L"9 s"},       {0x1F00, L"%50", L"9 sn"},
        {0x0700, L"50 %", L"9 s"},      {0x0C00, L"50 %", L"9 s"},
        {0x1900, L"50 %", L"9 \u0441"}, {0x2100, L"50%", L"9 dtk"},
        {0x1100, L"50%", L"9\u79D2"},   {0x1200, L"50%", L"9\uCD08"},
        {0x1500, L"50%", L"9 s"},       {0x1E00, L"50%", L"9 \u0E27\u0E34\u0E19\u0E32\u0E17\u0E35"},
    };
    for (const auto& c : arrCases) {
        // The language block is passed in, so the result does not depend on the language in the
        // state. The sign may stand before the number, as for 0x1F00.
        EXPECT_EQ(FormatPercent(50, c.wBase), c.pszPercent) << std::hex << c.wBase;
        EXPECT_EQ(FormatSeconds(9, c.wBase), c.pszSeconds) << std::hex << c.wBase;
    }
}

TEST(FigureGlyphs, DrawnCentredFromTheStripsCellsInsideTheirRectangle)
{
    const CFigureGlyphs glyphs(0x0900);
    // The test stops here if the strip is missing, as the positions checked below would mean
    // nothing without it.
    ASSERT_TRUE(glyphs.IsLoaded());
    const FIGURE_STRIP* pStrip = FindFigureStrip(0x0900);
    ASSERT_NE(pStrip, nullptr);
    // The strip has one row of cells for each style, and the cells' widths and ink lines are read
    // from the row that belongs to it.
    for (const EFigureStyle eStyle : {EFigureStyle::Progress, EFigureStyle::Version}) {
        const FIGURE_ROW& row = pStrip->arrRows[static_cast<int>(eStyle)];
        const FW_RECT rc{40, 20, 440, 80};
        CRecordingDC dc;
        glyphs.Draw(dc, eStyle, rc, L"1.20");
        // One part for each of the four characters. An ASSERT, because the parts are then read by
        // index.
        ASSERT_EQ(dc.m_listParts.size(), 4u);
        const int arrCells[] = {1, FIG_DOT, 2, 0};
        // The start is taken from the first part drawn; each further position must follow from the
        // widths of the cells before it.
        int x = dc.m_listParts[0].x;
        for (std::size_t i = 0; i < 4; ++i) {
            const FIGURE_CELL& cell = row.arrCells[arrCells[i]];
            const auto& part = dc.m_listParts[i];
            // The whole cell, next to the one before, on one line.
            EXPECT_EQ(part.rcSource, (FW_RECT{cell.x, row.y, cell.x + cell.cx, row.y + row.cy}));
            EXPECT_EQ(part.x, x);
            EXPECT_EQ(part.y, dc.m_listParts[0].y);
            x += cell.cx;
        }
        // Width must agree with what Draw lays out, or text placed by it would be off centre.
        EXPECT_EQ(x - dc.m_listParts[0].x, glyphs.Width(eStyle, L"1.20"));
        // The gaps left and right may differ by one pixel, as an odd remainder cannot be shared
        // equally.
        EXPECT_LE(std::abs((dc.m_listParts[0].x - rc.left) - (rc.right - x)), 1);
        // The digits' ink on the rectangle's middle.
        const int yInkMid = dc.m_listParts[0].y + (row.yInkTop + row.yInkBottom) / 2;
        // It is the ink and not the cell that is centred, since a cell may have more empty room
        // above the digits than below. One pixel is allowed for the halving of odd numbers.
        EXPECT_LE(std::abs(yInkMid - (rc.top + rc.bottom) / 2), 1);

        // A rectangle too small: what lies outside it is left out.
        const FW_RECT rcSmall{100, 100, 112, 106};
        // A rectangle of 12 by 6 pixels. Something must still be drawn, so the parts are cut at
        // its edges and not dropped altogether.
        CRecordingDC dcSmall;
        glyphs.Draw(dcSmall, eStyle, rcSmall, L"100%");
        ASSERT_FALSE(dcSmall.m_listParts.empty());
        for (const auto& part : dcSmall.m_listParts) {
            EXPECT_GE(part.x, rcSmall.left);
            EXPECT_GE(part.y, rcSmall.top);
            EXPECT_LE(part.x + part.rcSource.Width(), rcSmall.right);
            EXPECT_LE(part.y + part.rcSource.Height(), rcSmall.bottom);
        }
    }
}

// The version box: inside its frame, with a pixel of white between.
TEST(VersionFigures, StayInsideTheBoxsFrame)
{
    const FW_RECT rcBox{500, 300, 608, 331};
    const FW_RECT rc = VersionFiguresRect(rcBox);
    // The frame is given in the picture's authoring size and the window shows half of that. Adding
    // 1 rounds an odd width up, so a frame of 3 would count as 2 pixels.
    const int nFrame = (RESTART_VERSION_FRAME + 1) / 2;
    // The comparisons on all four sides are strict, which is what leaves at least one pixel
    // between the frame and the figures.
    EXPECT_GT(rc.left, rcBox.left + nFrame);
    EXPECT_GT(rc.top, rcBox.top + nFrame);
    EXPECT_LT(rc.right, rcBox.right - nFrame);
    EXPECT_LT(rc.bottom, rcBox.bottom - nFrame);
    // Room for the version's row at the window's size of the box.
    EXPECT_GE(rc.Height(), CFigureGlyphs(0x0900).Height(EFigureStyle::Version));
}

TEST(ProgressPainter, BarAndFiguresLieInTheirPlacesOfThePicture)
{
    // The picture drawn at twice its authoring size, moved.
    const FW_RECT rcPicture{10, 20, 10 + 2 * CX_POPUP_IMAGE, 20 + 2 * CY_POPUP_IMAGE};
    const FW_RECT rcBar = ProgressBarRect(rcPicture);
    // Every edge is the authoring position times 2 plus the picture's offset of 10 or 20. Width
    // and height are doubled along with the position, and at this whole factor no rounding comes
    // in.
    EXPECT_EQ(rcBar, (FW_RECT{10 + 2 * RC_SENDING_BAR.x, 20 + 2 * RC_SENDING_BAR.y,
                              10 + 2 * (RC_SENDING_BAR.x + RC_SENDING_BAR.cx),
                              20 + 2 * (RC_SENDING_BAR.y + RC_SENDING_BAR.cy)}));
    CRecordingDC dc;
    DrawTransferProgress(dc, rcPicture, STransferProgress{1000, 4000, -1}, CFigureGlyphs(0x0900));
    // Two rectangles, the filled part and the track; both this and the check for parts stop the
    // test before the lists are read by index.
    ASSERT_EQ(dc.m_listRects.size(), 2u);
    ASSERT_FALSE(dc.m_listParts.empty());
    // A quarter filled, the rest the track, then the figures below.
    EXPECT_EQ(dc.m_listRects[0], (FW_RECT{rcBar.left, rcBar.top, rcBar.left + rcBar.Width() / 4, rcBar.bottom}));
    EXPECT_EQ(dc.m_listColours[0], PROGRESS_FILL_COLOUR);
    // Begins exactly where the fill ends, at a quarter of the width for 1000 of 4000 bytes, so the
    // two cover the bar with neither a gap nor an overlap.
    EXPECT_EQ(dc.m_listRects[1], (FW_RECT{rcBar.left + rcBar.Width() / 4, rcBar.top, rcBar.right, rcBar.bottom}));
    EXPECT_EQ(dc.m_listColours[1], PROGRESS_TRACK_COLOUR);
    const FW_RECT rcFigures = ProgressFiguresRect(rcPicture);
    // Checks the height alone: the glyphs must stay between the top and the bottom of the place
    // that the picture keeps for the figures.
    for (const auto& part : dc.m_listParts) {
        EXPECT_GE(part.y, rcFigures.top);
        EXPECT_LE(part.y + part.rcSource.Height(), rcFigures.bottom);
    }
}

}  // namespace
