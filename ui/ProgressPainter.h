#pragma once
// The sending pop-up's progress: the bar and its figures, drawn by the
// program over the picture (IMG_POP_SENDING leaves their places empty), and
// the rule for how often the transfer's reports reach the pop-up.

#include <chrono>
#include <mutex>
#include <string>

#include "ui/DigitPainter.h"
#include "ui/fw/FwBackend.h"
#include "update/Transfer.h"

// At most about ten reports a second reach the pop-up.
inline constexpr std::chrono::milliseconds PROGRESS_POST_GAP{100};

// The whole percent sent: 100 only once the last byte was written.
int ProgressPercent(const STransferProgress& progress) noexcept;

// The figures under the bar in the chosen language's format: the percent
// sent while sending ("42%"), the seconds left of the settle wait after the
// last byte ("9 s"); empty before the total is known.
std::wstring ProgressFigures(const STransferProgress& progress);

// The bar's and the figures' places, scaled from the picture's authoring
// pixels to rcPicture, where the pop-up draws its picture.
FW_RECT ProgressBarRect(const FW_RECT& rcPicture) noexcept;
FW_RECT ProgressFiguresRect(const FW_RECT& rcPicture) noexcept;
// The part of the bar that shows as sent: the bar's left part, as wide as
// the share sent (full only after the last byte); empty at 0.
FW_RECT ProgressFillRect(const FW_RECT& rcBar, const STransferProgress& progress) noexcept;

// Draws the bar and the figures (from glyphs) into the picture drawn at
// rcPicture.
void DrawTransferProgress(CFwDC& dc, const FW_RECT& rcPicture, const STransferProgress& progress,
                          const CFigureGlyphs& glyphs);

// Colours (0xRRGGBB): the pictures' blue for the sent share, a light grey
// for the rest.
inline constexpr unsigned PROGRESS_FILL_COLOUR = 0x1F5FA8;
inline constexpr unsigned PROGRESS_TRACK_COLOUR = 0xDDE3EA;

// Decides which of the transfer's reports (one per piece) are passed on.
// Not thread-safe: one transfer thread uses it.
class CProgressThrottle {
public:
    explicit CProgressThrottle(std::chrono::milliseconds msGap = PROGRESS_POST_GAP) noexcept : m_msGap(msGap) {}

    // True for the first report, for one at least the gap after the last
    // passed on, for the one of the last byte and for each new second of the
    // settle wait (at most one a second), so the bar never stops short of
    // what it reached.
    bool Take(const STransferProgress& progress, std::chrono::steady_clock::time_point tNow) noexcept;

private:
    std::chrono::milliseconds m_msGap;
    bool m_bAny = false;
    std::chrono::steady_clock::time_point m_tLast{};
    STransferProgress m_last{};
};

// Between a worker's transfer and its pop-up: keeps the latest report and
// posts WM_APP_PROGRESS to the window for those the throttle passes. The
// window reads the latest when the message arrives, so a 64-bit count never
// has to fit a message parameter. Reports come on the worker's thread,
// Latest on the UI thread.
class CProgressRelay final : public ITransferProgress {
public:
    explicit CProgressRelay(FW_HWND hWnd) noexcept : m_hWnd(hWnd) {}
    void OnProgress(const STransferProgress& progress) noexcept override;
    STransferProgress Latest() const;
    // Reports passed on so far.
    unsigned Posted() const;

private:
    const FW_HWND m_hWnd;
    mutable std::mutex m_mutex;
    STransferProgress m_latest;
    CProgressThrottle m_throttle;
    unsigned m_nPosted = 0;
};
