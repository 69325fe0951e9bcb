/*
 * Turns a transfer's byte counts into a percent, a text and a partly filled bar, and brings the
 * counts from the worker's thread to the window that paints them. The relay stores each report
 * under its mutex and asks the throttle whether to post a message. The window then fetches the
 * stored report and passes it to the drawing code, which works out bar, fill and figures afresh
 * from it.
 */
#include "ui/ProgressPainter.h"

#include <algorithm>

#include "resources/ArtLayout.h"
#include "ui/WizardMessages.h"

namespace {
// sent / total in parts of nScale (at most 2^16), rounded down, for any
// 64-bit counts: both are halved until the product fits.
std::uint64_t ShareOf(std::uint64_t qwSent, std::uint64_t qwTotal, std::uint64_t nScale) noexcept
{
    // Below 2^47 the total, and so a smaller qwSent, times 2^16 stays under 2^63. Callers rule out
    // a zero total and qwSent >= qwTotal first.
    while (qwTotal >= (std::uint64_t{1} << 47)) {
        qwSent >>= 1;
        qwTotal >>= 1;
    }
    return qwSent * nScale / qwTotal;
}
}  // namespace

int ProgressPercent(const STransferProgress& progress) noexcept
{
    if (progress.qwTotal == 0)
        return 0;
    if (progress.qwSent >= progress.qwTotal)
        return 100;
    const std::uint64_t qwPercent = ShareOf(progress.qwSent, progress.qwTotal, 100);
    // Halving can make unequal counts equal: 2^47 of 2^47 + 1 becomes 2^46 of 2^46, which gives
    // 100 before the last byte.
    return qwPercent > 99 ? 99 : static_cast<int>(qwPercent);
}

std::wstring ProgressFigures(const STransferProgress& progress)
{
    if (progress.qwTotal == 0)
        return {};
    // Zero seconds still counts as settling; only a negative value selects the percent. The cap is
    // applied in 64 bits, before the cast to int.
    if (progress.nSettleSecondsLeft >= 0)
        return FormatSeconds(static_cast<int>(std::min<std::int64_t>(progress.nSettleSecondsLeft, 999)));
    return FormatPercent(ProgressPercent(progress));
}

namespace {
FW_RECT ScaleArt(const ART_RECT& art, const FW_RECT& rcPicture) noexcept
{
    const long long cx = rcPicture.Width();
    const long long cy = rcPicture.Height();
    // Both edges are scaled, not the width, so places that touch in the art still touch after
    // rounding.
    return FW_RECT{rcPicture.left + static_cast<int>(art.x * cx / CX_POPUP_IMAGE),
                   rcPicture.top + static_cast<int>(art.y * cy / CY_POPUP_IMAGE),
                   rcPicture.left + static_cast<int>((art.x + art.cx) * cx / CX_POPUP_IMAGE),
                   rcPicture.top + static_cast<int>((art.y + art.cy) * cy / CY_POPUP_IMAGE)};
}
}  // namespace

FW_RECT ProgressBarRect(const FW_RECT& rcPicture) noexcept
{
    return ScaleArt(RC_SENDING_BAR, rcPicture);
}

FW_RECT ProgressFiguresRect(const FW_RECT& rcPicture) noexcept
{
    return ScaleArt(RC_SENDING_FIGURES, rcPicture);
}

FW_RECT ProgressFillRect(const FW_RECT& rcBar, const STransferProgress& progress) noexcept
{
    const long long cxBar = rcBar.Width();
    long long cxFill = 0;
    if (progress.qwTotal != 0) {
        if (progress.qwSent >= progress.qwTotal) {
            cxFill = cxBar;
        } else {
            // Per ten thousand, so a large package moves the bar smoothly.
            const std::uint64_t qwShare = ShareOf(progress.qwSent, progress.qwTotal, 10000);
            // One byte of three gives a share of 3333, so a bar 200 wide fills 66.
            cxFill = cxBar * static_cast<long long>(qwShare) / 10000;
            if (cxFill >= cxBar)
                cxFill = cxBar - 1;  // full only with the last byte
        }
    }
    return FW_RECT{rcBar.left, rcBar.top, rcBar.left + static_cast<int>(cxFill), rcBar.bottom};
}

void DrawTransferProgress(CFwDC& dc, const FW_RECT& rcPicture, const STransferProgress& progress,
                          const CFigureGlyphs& glyphs)
{
    const FW_RECT rcBar = ProgressBarRect(rcPicture);
    if (rcBar.Width() <= 0 || rcBar.Height() <= 0)
        return;
    const FW_RECT rcFill = ProgressFillRect(rcBar, progress);
    if (rcFill.Width() > 0)
        dc.FillSolidRect(rcFill, PROGRESS_FILL_COLOUR);
    // Fill and track meet at rcFill.right and together cover the bar, so nothing of an earlier
    // state shows through.
    if (rcFill.right < rcBar.right)
        dc.FillSolidRect(FW_RECT{rcFill.right, rcBar.top, rcBar.right, rcBar.bottom}, PROGRESS_TRACK_COLOUR);
    glyphs.Draw(dc, EFigureStyle::Progress, ProgressFiguresRect(rcPicture), ProgressFigures(progress));
}

bool CProgressThrottle::Take(const STransferProgress& progress, std::chrono::steady_clock::time_point tNow) noexcept
{
    // m_last is the last report passed on, not the last seen, so completion skips the gap only
    // once.
    const bool bLastByte = progress.qwTotal != 0 && progress.qwSent >= progress.qwTotal &&
                           !(m_last.qwTotal != 0 && m_last.qwSent >= m_last.qwTotal);
    const bool bNewSecond = progress.nSettleSecondsLeft != m_last.nSettleSecondsLeft;
    if (m_bAny && !bLastByte && !bNewSecond && tNow - m_tLast < m_msGap)
        return false;
    m_bAny = true;
    // The gap restarts here only: after a pass at 0 ms, a report at 60 ms is dropped and one at
    // 100 ms passes.
    m_tLast = tNow;
    m_last = progress;
    return true;
}

void CProgressRelay::OnProgress(const STransferProgress& progress) noexcept
{
    bool bPost = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Stored even when the throttle refuses it, so a message already on its way delivers the
        // newer counts.
        m_latest = progress;
        bPost = m_throttle.Take(progress, std::chrono::steady_clock::now());
        if (bPost)
            ++m_nPosted;
    }
    // Posted after the lock is released, so the UI thread never waits in Latest for the backend
    // call.
    if (bPost) {
        if (CFwBackend* pBackend = FwGetBackend(); pBackend != nullptr && m_hWnd != 0)
            pBackend->PostMessage(m_hWnd, WM_APP_PROGRESS, 0, 0);
    }
}

STransferProgress CProgressRelay::Latest() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_latest;
}

unsigned CProgressRelay::Posted() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPosted;
}
