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
// Focus: when DoModal or Create shows the dialog, and when a pop-up of it
// ends, the focus goes to its default button (FocusDefault), so keys keep
// working whatever the last screen did with the control that had it.

#include <cstdint>

#include "ui/fw/FwTemplate.h"
#include "ui/fw/FwWnd.h"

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
    // first shown, enabled tab stop.
    void FocusDefault();
    // Now is the moment the dialog shows a new face: presses given before
    // it are dropped.
    void MarkShown();
    // Whether a press was given before the dialog last showed a new face.
    bool IsStalePress(const FW_MSG& msg) const;
    // The keyboard-cue convention: a focused button shows its focus mark
    // once the user has pressed a key in any of the program's dialogs.
    static bool AreFocusCuesShown() noexcept { return s_bFocusCues; }
    // Hides the marks again (a new session, a test).
    static void ResetFocusCues() noexcept { s_bFocusCues = false; }

    bool PreTranslateMessage(const FW_MSG& msg) override;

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

    const FW_DIALOG_TEMPLATE* m_pTemplate;
    CFwWnd* m_pParent;
    unsigned m_nDefId = 0;
    int m_nResult = -1;
    bool m_bEnded = false;
    bool m_bInModalLoop = false;
    bool m_bShown = false;
    std::uint32_t m_nShownAt = 0;  // input clock

    static bool s_bFocusCues;
};
