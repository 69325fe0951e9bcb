// Where top-level windows go and which one takes the input: one policy for
// every backend, over the backend's queries (rectangles, work area, owner,
// shown or minimised) and its moves (MoveWindow, RaiseWindow,
// SetActiveWindow); and the fitting of a window's layout to a small work
// area.

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/fw/FwApp.h"
#include "ui/fw/FwBackend.h"
#include "ui/fw/FwWnd.h"

namespace {

// A top-level window has no control id.
bool IsTopLevel(CFwBackend& backend, FW_HWND hWnd)
{
    return hWnd != 0 && backend.GetDlgCtrlID(hWnd) == 0;
}

}  // namespace

std::vector<FW_HWND> CFwBackend::VisibleTopLevels()
{
    std::vector<FW_HWND> list;
    for (FW_HWND hWnd : GetTopLevels())
        if (IsWindowVisible(hWnd))
            list.push_back(hWnd);
    return list;
}

void CFwBackend::CenterWindow(FW_HWND hWnd)
{
    if (!IsTopLevel(*this, hWnd))
        return;
    FW_RECT rcArea;
    const FW_HWND hOwner = GetParent(hWnd);
    if (hOwner != 0 && IsWindowVisible(hOwner) && !IsIconic(hOwner)) {
        rcArea = GetWindowRect(hOwner);
    } else {
        // The screen the user looks at: the main window's.
        const CFwWnd* pMain = FwGetMainWnd();
        rcArea = GetWorkArea(pMain != nullptr ? pMain->GetSafeHwnd() : 0);
        if (rcArea.Width() <= 0 || rcArea.Height() <= 0)
            return;
    }
    const FW_RECT rc = GetWindowRect(hWnd);
    MoveWindow(hWnd, rcArea.left + (rcArea.Width() - rc.Width()) / 2, rcArea.top + (rcArea.Height() - rc.Height()) / 2);
}

FW_HWND CFwBackend::CloseTarget(FW_HWND hWnd)
{
    FW_HWND hTarget = hWnd;
    if (!IsTopLevel(*this, hWnd))
        return hTarget;
    for (FW_HWND hTop : VisibleTopLevels())
        if (GetParent(hTop) == hWnd)
            hTarget = hTop;
    return hTarget;
}

void CFwBackend::Activate(FW_HWND hWnd)
{
    if (!IsTopLevel(*this, hWnd) || !IsWindowVisible(hWnd))
        return;
    // Owned windows stay above their owner, and the newest of them takes
    // the input, as a modal pop-up over it does.
    RaiseWindow(hWnd);
    FW_HWND hActive = hWnd;
    for (FW_HWND hTop : VisibleTopLevels()) {
        if (GetParent(hTop) == hWnd) {
            RaiseWindow(hTop);
            hActive = hTop;
        }
    }
    SetActiveWindow(hActive);
}

double FwFitScale(int cx, int cy, const FW_RECT& rcArea) noexcept
{
    if (cx <= 0 || cy <= 0 || rcArea.Width() <= 0 || rcArea.Height() <= 0)
        return 1.0;
    const double dScale = std::min(static_cast<double>(rcArea.Width()) / cx, static_cast<double>(rcArea.Height()) / cy);
    return std::min(1.0, dScale);
}

FW_RECT FwScaleRect(const FW_RECT& rc, double dScale) noexcept
{
    // Rounded down: the scaled window never reaches past the area it was
    // fitted to.
    const auto scale = [dScale](int n) { return static_cast<int>(std::floor(n * dScale + 1e-9)); };
    return FW_RECT{scale(rc.left), scale(rc.top), scale(rc.right), scale(rc.bottom)};
}
