#include "ui/ImageBtn.h"

#include "resources/ImageStore.h"

CImageBtn::~CImageBtn() = default;

void CImageBtn::SetImage(unsigned nImageId)
{
    m_pBitmap.reset();
    m_pBitmap = LoadPngBitmap(nImageId);
}

bool CImageBtn::OnPaint(CFwDC& dc)
{
    if (m_pBitmap)
        dc.DrawBitmap(*m_pBitmap, GetClientRect());
    return true;
}
