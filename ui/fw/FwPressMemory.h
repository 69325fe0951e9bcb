#pragma once
// The double-click and held-key rules across a change of face, written
// once for every backend. A window shows a new face when a dialog is
// shown, when its pop-up ends and when the wizard shows another step
// (CFwDialog::MarkShown). The stale-press rule drops what was given before
// that moment; these cover the presses given after it that still belong
// to the face before:
//  - the second half of a double click begun on it: the double click on
//    the wait-for-LED screen's OK whose second click would land on CLOSE
//    of "Update complete" and end the program;
//  - the repeats of a key held down since then: a held Enter would press
//    the default button of every screen that follows, to the end.
//
// The framework's input entry (CFwWnd::FwPreTranslate) judges every press
// here before any filter sees it and marks it (FW_MSG::
// bEndsEarlierDoubleClick, bHeldFromEarlierFace); the dialog's filter
// drops what is marked. The window system's own double-click time and
// rectangle decide (CFwBackend::GetDoubleClick), whichever windows the two
// presses reach: the second may land on a pop-up, or on a button that was
// not there.

#include <cstdint>

#include "ui/fw/FwDefs.h"

class CFwPressMemory {
public:
    // Judges a press and remembers it. True when it is the second press of
    // a double click (the same mouse button, at most dbl.nTimeMs later and
    // inside the dbl.cx by dbl.cy rectangle centred on the first) whose
    // first press came before the newest face; that pair is forgotten, so
    // a third press starts anew. Keys, presses without a time and anything
    // that is no press are not judged (false) and leave the memory as it
    // is.
    bool Judge(const FW_MSG& msg, const FW_DOUBLE_CLICK& dbl) noexcept;
    // Judges a key press and remembers it. True when it repeats a key held
    // down since before the newest face (FW_KF_REPEAT; its first press came
    // earlier or was never seen): a held Enter would otherwise press the
    // default button of every screen that follows. Repeats of a key
    // pressed on the face that shows are the user's (a held Tab).
    bool JudgeKey(const FW_MSG& msg) noexcept;
    // A window shows a new face now.
    void NewFace() noexcept { ++m_nFace; }
    // Forgets the last press (a new session, a test).
    void Forget() noexcept
    {
        m_bHave = false;
        m_bHaveKey = false;
    }

private:
    bool m_bHave = false;
    unsigned m_nButton = 0;
    std::uint32_t m_nTime = 0;
    int m_x = 0;
    int m_y = 0;
    unsigned long long m_nFaceOfPress = 0;  // the face that showed when it was given
    unsigned long long m_nFace = 0;
    bool m_bHaveKey = false;
    FW_WPARAM m_nKey = 0;  // the last key that went down
    unsigned long long m_nFaceOfKey = 0;
};

// The UI thread's memory, which the input entry and MarkShown use.
CFwPressMemory& FwPressMemory() noexcept;
