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
// Keyboard (the base PreTranslateMessage, for messages addressed to the
// dialog or one of its controls): Enter presses the default button (see
// SetDefID; when the dialog has no such control it sends FW_IDOK); Escape
// sends FW_IDCANCEL. Commands FW_IDOK and FW_IDCANCEL reach OnOK and
// OnCancel, and so does the window system's close request (as Cancel).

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

    bool PreTranslateMessage(const FW_MSG& msg) override;

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    const FW_DIALOG_TEMPLATE* GetTemplate() const noexcept { return m_pTemplate; }

protected:
    FW_LPARAM WindowProc(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) override;
    // Creates the window and applies the template's default button.
    bool CreateFromTemplate(FW_HWND hOwner);

    const FW_DIALOG_TEMPLATE* m_pTemplate;
    CFwWnd* m_pParent;
    unsigned m_nDefId = 0;
    int m_nResult = -1;
    bool m_bEnded = false;
    bool m_bInModalLoop = false;
};
