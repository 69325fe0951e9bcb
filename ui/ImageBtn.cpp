/*
 * Paints a button as one stretched picture and tells the screen reader the words on it. SetImage
 * changes picture and id together, and the label is looked up from that id, so the two stay in
 * step. Painting reads the focus afresh each time and puts the mark on last, since the face would
 * cover it.
 */
#include "ui/ImageBtn.h"

#include <algorithm>
#include <cstdint>

#include "resources/ImageStore.h"
#include "ui/AccessibleTexts.h"
#include "ui/fw/FwDialog.h"

CImageBtn::~CImageBtn() = default;

void CImageBtn::SetImage(unsigned nImageId)
{
    m_pBitmap.reset();
    m_pBitmap = LoadPngBitmap(nImageId);
    m_nImageId = nImageId;
    // Without a window there is nothing to name yet; a face set that early needs ExposeLabel
    // called once the button is attached.
    if (m_hWnd != 0)
        ExposeLabel();
}

void CImageBtn::ExposeLabel()
{
    if (CFwBackend* pBackend = FwGetBackend(); pBackend != nullptr && m_hWnd != 0)
        pBackend->SetAccessibleText(m_hWnd, ButtonSpeech(m_nImageId), std::wstring());
}

bool CImageBtn::OnPaint(CFwDC& dc)
{
    const FW_RECT rc = GetClientRect();
    if (m_pBitmap)
        dc.DrawBitmap(*m_pBitmap, rc);
    CFwBackend* pBackend = FwGetBackend();
    if (pBackend != nullptr && m_hWnd != 0 && pBackend->GetFocus() == m_hWnd && CFwDialog::AreFocusCuesShown())
        DrawFocusMark(dc, rc);
    return true;
}

void CImageBtn::DrawFocusMark(CFwDC& dc, const FW_RECT& rcButton)
{
    // Inside the rounded corners of the faces, in proportion to the button.
    const int nInset = std::max(3, std::min(rcButton.Width(), rcButton.Height()) / 8);
    // A button of 120 by 32 gets an inset of 32 / 8 = 4; small ones get at least 3.
    const FW_RECT rc{rcButton.left + nInset, rcButton.top + nInset, rcButton.right - nInset, rcButton.bottom - nInset};
    // Too little room for a rectangle: a side of 9 leaves 9 - 6 = 3, and no mark is drawn.
    if (rc.Width() < 4 || rc.Height() < 4)
        return;
    constexpr std::uint32_t BLACK = 0x000000;
    constexpr std::uint32_t WHITE = 0xFFFFFF;
    // Black lines, then every second pixel white.
    dc.FillSolidRect(FW_RECT{rc.left, rc.top, rc.right, rc.top + 1}, BLACK);
    dc.FillSolidRect(FW_RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, BLACK);
    dc.FillSolidRect(FW_RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, BLACK);
    dc.FillSolidRect(FW_RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, BLACK);
    for (int x = rc.left; x < rc.right; x += 2) {
        dc.FillSolidRect(FW_RECT{x, rc.top, x + 1, rc.top + 1}, WHITE);
        dc.FillSolidRect(FW_RECT{x, rc.bottom - 1, x + 1, rc.bottom}, WHITE);
    }
    for (int y = rc.top; y < rc.bottom; y += 2) {
        dc.FillSolidRect(FW_RECT{rc.left, y, rc.left + 1, y + 1}, WHITE);
        dc.FillSolidRect(FW_RECT{rc.right - 1, y, rc.right, y + 1}, WHITE);
    }
}
