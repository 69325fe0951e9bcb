#pragma once
// CPopupDlg: the wizard's modal pop-up. A background picture with the
// current frame over it; either one image button (template IDD_POPUP),
// which or Enter ends it with FW_IDOK, or no button (IDD_POPUP_NOBUTTON)
// and a worker operation run on a thread, whose result ends it with FW_IDOK
// (nonzero) or FW_IDCANCEL (zero). Escape never ends a pop-up. A worker
// pop-up shows the transfer's progress under its picture: the worker's
// reports come by posted message, at most about ten a second.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

#include "base/Tunable.h"
#include "resources/Bitmap.h"
#include "ui/DigitPainter.h"
#include "ui/ImageBtn.h"
#include "ui/fw/FwDialog.h"
#include "ui/fw/FwThread.h"
#include "update/Transfer.h"

class CAppState;
class CProgressRelay;

// The worker of a progress pop-up, called on the worker thread with the
// application object, the sink of the pop-up's progress (never null) and
// the stop the pop-up requests when it goes before the worker has ended;
// nonzero for success.
using PFN_POPUP_WORKER = int (*)(CAppState& app, ITransferProgress* pProgress, const std::stop_token& stop);

struct POPUP_INFO {
    std::uint32_t nTemplateId;   // IDD_POPUP or IDD_POPUP_NOBUTTON
    std::uint32_t nBackImage;    // background image id
    std::uint32_t arrFrames[4];  // frame image ids; the list ends at the first 0
    std::uint32_t nButtonImage;  // face of the button, 0 for none
};

inline constexpr unsigned IDT_POPUP_FRAME = 2;
inline constexpr unsigned POPUP_FRAME_PERIOD_MS = 1000;
// The frame period in use: POPUP_FRAME_PERIOD_MS unless a test or the demo
// shortened it.
inline CTunableMs g_PopupFramePeriod{POPUP_FRAME_PERIOD_MS};
// How long the pop-up waits for its worker thread to end after the result
// was posted.
inline constexpr unsigned POPUP_WORKER_JOIN_MS = 1000;

class CPopupDlg : public CFwDialog {
public:
    // Loads every image at once. pFrames: up to four ids, ending at the
    // first 0; null for none.
    CPopupDlg(unsigned nTemplateId, unsigned nBackImage, const std::uint32_t* pFrames, unsigned nButtonImage,
              PFN_POPUP_WORKER pfnWorker);
    explicit CPopupDlg(const POPUP_INFO& info, PFN_POPUP_WORKER pfnWorker = nullptr);
    // Frees the pictures; requests the worker's stop, if one runs, and
    // waits for its end: nothing of it runs once the pop-up has gone.
    ~CPopupDlg() override;

    bool PreTranslateMessage(const FW_MSG& msg) override;
    bool OnInitDialog() override;
    // The window system's close request: a progress pop-up ends only with
    // its worker's result, so it is ignored there.
    void OnCancel() override;

    // The frame sequence: advances to the next frame, wrapping to 0.
    void OnTimer(unsigned nIdEvent) override;

    int GetFrameIndex() const noexcept { return m_nFrame; }
    std::size_t GetFrameCount() const noexcept { return m_arrFrames.size(); }
    const CBitmap* GetFrame() const noexcept { return m_pFrame; }
    const CBitmap* GetBackground() const noexcept { return m_pBackground.get(); }
    const CImageBtn& GetButton() const noexcept { return m_btnImage; }
    unsigned GetTimerId() const noexcept { return m_nTimerId; }
    bool HasWorkerThread() const noexcept { return m_pWorkerThread != nullptr; }
    // The progress the pop-up shows (a worker pop-up only; nothing known
    // before the first report).
    bool ShowsProgress() const noexcept { return m_pfnWorker != nullptr; }
    const STransferProgress& GetProgress() const noexcept { return m_progress; }
    // Progress messages handled so far.
    unsigned GetProgressMessages() const noexcept { return m_nProgressMessages; }
    // The first frame's image id, as given (0 when none): names the pop-up.
    unsigned GetFirstFrameId() const noexcept { return m_nFirstFrameId; }

protected:
    bool OnPaint(CFwDC& dc) override;
    bool OnCommand(FW_WPARAM wParam, FW_LPARAM lParam) override;
    FW_LPARAM OnMessage(unsigned nMsg, FW_WPARAM wParam, FW_LPARAM lParam) override;
    void OnDestroy() override;
    FW_LPARAM OnWorkerDone(FW_WPARAM wParam, FW_LPARAM lParam);
    FW_LPARAM OnProgress();

    std::unique_ptr<CBitmap> m_pBackground;
    CBitmap* m_pFrame = nullptr;  // an entry of m_arrFrames
    CImageBtn m_btnImage;
    std::unique_ptr<CFwThread> m_pWorkerThread;
    PFN_POPUP_WORKER m_pfnWorker;
    std::vector<std::unique_ptr<CBitmap>> m_arrFrames;
    int m_nFrame = 0;
    unsigned m_nTimerId = 0;
    unsigned m_nFirstFrameId = 0;
    // Shared with the worker thread, which ends before the pop-up.
    std::shared_ptr<CProgressRelay> m_pProgressRelay;
    STransferProgress m_progress;
    unsigned m_nProgressMessages = 0;
    CFigureGlyphs m_figures;  // the progress figures' glyphs
};
