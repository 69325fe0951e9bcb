#pragma once
// CFwDialog: a dialog built from a template, run modally (DoModal) or
// modelessly (Create).
//
// DoModal: disables the owner (the given parent, else the application's
// main window), creates the window from the template, calls OnInitDialog,
// centres the window and shows it when the template says WS_VISIBLE, runs a
// nested message loop until EndDialog, then re-enables the owner, destroys
// the window and returns the result given to EndDialog, or -1 when the
// window could not be created.
//
// Input (the base PreTranslateMessage, for presses addressed to the dialog
// or one of its controls):
// - A press given before the dialog last showed a new face (MarkShown:
//   when DoModal or Create shows it, when its pop-up has ended, and when a
//   derived dialog changes what it shows) is dropped: the second click of
//   a double click or a second quick Enter must not act on a screen the
//   user has not seen yet. So is a press given after that moment that
//   completes a double click begun before it, within the window system's
//   double-click time and distance (ui/fw/FwPressMemory.h): it was meant
//   for the face the first click acted on.
// - Tab and Shift+Tab move the focus among the shown, enabled tab stops in
//   template order; Space is the focused button's own business.
// - Enter presses the focused button when one of the dialog's buttons has
//   the focus, otherwise the default button (see SetDefID; when the dialog
//   has no such control it sends FW_IDOK); Escape sends FW_IDCANCEL.
// Commands FW_IDOK and FW_IDCANCEL reach OnOK and OnCancel, and so does the
// window system's close request (as Cancel).
//
// Focus: when DoModal or Create shows the dialog the focus goes to its
// default button (FocusDefault), so keys keep working whatever the last
// screen did with the control that had it. When a pop-up of it ends, and
// when a derived dialog shows a new face, the dialog announces itself
// (AnnounceFace) and the focus ends on the default button the same way.
//
// Screen readers: a reader tells what a window shows when the focus comes
// to the window or into it. It drops a second focus event for the object
// that has the focus, and does not reliably tell a change of the focused
// object's name (Orca ignores it or fails on it). So a new face is told
// by the focus: first the window itself (heard: its heading and body),
// then, once the reader has had time to take that in, the default button
// (heard: the button). Between the two, buttons may change their faces
// and names without a reader hearing a focused object renamed.

#include <cstdint>
#include <string>

#include "base/Tunable.h"
#include "ui/fw/FwTemplate.h"
#include "ui/fw/FwWnd.h"

// The timer of AnnounceFace, on the dialog; derived dialogs use others.
inline constexpr unsigned FW_IDT_ANNOUNCE = 0xFA01;
// How long the window keeps the focus before the default button takes it:
// long enough for a reader to take the window's focus event in while the
// window still has the focus, under load too (Orca 43 drops a focus event
// whose object no longer has the focus when it comes to it). Neither
// AT-SPI nor WinEvents tell when a reader has taken an event in.
inline constexpr unsigned FW_ANNOUNCE_FOCUS_MS = 1000;
inline CTunableMs g_AnnounceFocusDelay{FW_ANNOUNCE_FOCUS_MS};

class CFwDialog : public CFwWnd {
public:
    // pTemplate must outlive the dialog; null makes DoModal and Create fail.
    explicit CFwDialog(const FW_DIALOG_TEMPLATE* pTemplate, CFwWnd* pParent = nullptr) noexcept;
    ~CFwDialog() override;

    virtual int DoModal();
    // Modeless: creates the window owned by pParent, calls OnInitDialog and
    // shows it when the template says WS_VISIBLE. False when it could not
    // be created.
    bool Create(CFwWnd* pParent);
    // Ends a modal dialog with nResult once control returns to its loop.
    // Without a window it only records the result.
    void EndDialog(int nResult);
    // The result given to EndDialog; -1 while none was given.
    int GetResult() const noexcept { return m_nResult; }
    bool IsEnded() const noexcept { return m_bEnded; }

    // The control that Enter presses; set from the template's first
    // default push button on creation.
    void SetDefID(unsigned nId);
    unsigned GetDefID() const noexcept { return m_nDefId; }

    // Gives the keyboard focus to a control of this dialog; nothing for a
    // hidden or disabled one or another window's.
    void GotoDlgCtrl(FW_HWND hCtrl);
    // Focuses the default button, or when that is hidden or disabled the
    // first shown, enabled tab stop. Nothing while the dialog announces
    // itself: the announcement ends there.
    void FocusDefault();
    // Announces what the dialog shows now (see the top of this file): the
    // window takes the focus, the default button g_AnnounceFocusDelay
    // later. When the window has the focus itself already (a press came
    // while the last face was told), a reader would take its focus as no
    // change: the default button takes the focus first (once the caller
    // has laid out the new face), the window after the delay, the button
    // again after another. A hidden dialog only focuses its default button.
    void AnnounceFace();
    // Gives the window its accessible name and description (its heading
    // and body). While the window itself has the focus they are held, and
    // given as soon as a control takes the focus: a reader does not
    // reliably tell a rename of the focused object.
    void SetFaceText(const std::wstring& strName, const std::wstring& strDescription);
    // The same once the current message is handled, unless AnnounceFace
    // comes first: the end of a pop-up, after which the handler that ran
    // it may show a new face at once (told once, not twice).
    void AnnounceFaceSoon();
    bool IsAnnouncing() const noexcept { return m_eAnnounce != EAnnounce::None; }
    // Now is the moment the dialog shows a new face: presses given before
    // it are dropped.
    void MarkShown();
    // Whether a press was given before the dialog last showed a new face.
    bool IsStalePress(const FW_MSG& msg) const;
    // The title every dialog's window carries from its creation on (window
    // lists, task bars, Alt+Tab), in the user's language; empty: none.
    static void SetAppTitle(const std::wstring& strTitle) { s_strAppTitle = strTitle; }
    static const std::wstring& GetAppTitle() noexcept { return s_strAppTitle; }
    // The keyboard-cue convention: a focused button shows its focus mark
    // once the user has pressed a key in any of the program's dialogs.
    static bool AreFocusCuesShown() noexcept { return s_bFocusCues; }
    // Hides the marks again (a new session, a test).
    static void ResetFocusCues() noexcept { s_bFocusCues = false; }

    bool PreTranslateMessage(const FW_MSG& msg) override;
    // A frameless dialog is dragged by its picture: anywhere in its client
    // area but on a shown control (a disabled button is still a button).
    bool IsDragArea(int x, int y) const override;

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

protected:
    FW_LPARAM WindowProc(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) override;
    // Creates the window and applies the template's default button.
    bool CreateFromTemplate(FW_HWND hOwner);
    // Whether the message is addressed to this dialog or to one of its
    // controls (not to a window it owns).
    bool IsOwnWindow(FW_HWND hWnd) const;
    // Tab: the next (or previous) shown, enabled tab stop after the focus.
    void MoveFocus(bool bForward);
    // The control Enter presses now.
    FW_HWND EnterTarget() const;
    // Ends an announcement without moving the focus.
    void EndAnnounce();
    // The announcement's next step, when its timer comes.
    void StepAnnounce();
    // Focuses the default button now, also during an announcement.
    void FocusDefaultNow();
    // Gives the window the texts SetFaceText held.
    void ApplyFaceText();

    const FW_DIALOG_TEMPLATE* m_pTemplate;
    CFwWnd* m_pParent;
    unsigned m_nDefId = 0;
    int m_nResult = -1;
    bool m_bEnded = false;
    bool m_bInModalLoop = false;
    bool m_bShown = false;
    // Where an announcement is: to begin (Pending), the default button is
    // about to take the
    // focus before the window (Leave) or has it (Button), the window has it
    // (Window), or none.
    enum class EAnnounce { None, Pending, Leave, Button, Window };
    EAnnounce m_eAnnounce = EAnnounce::None;
    std::wstring m_strFaceName;
    std::wstring m_strFaceDescription;
    bool m_bFaceTextHeld = false;
    std::uint32_t m_nShownAt = 0;  // input clock

    static bool s_bFocusCues;
    static std::wstring s_strAppTitle;
};
