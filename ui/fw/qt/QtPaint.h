#pragma once
// Painting of the Qt backend (QtPaint.cpp): the CFwDC over a QPainter that
// a window's paint event hands to its CFwWnd, and the application icon. Qt
// paints a widget off screen itself (its backing store), so nothing
// flickers.

#include <QColor>
#include <QIcon>

#include "ui/fw/FwBackend.h"

class QPainter;

// The icon the image store embeds, in its sizes.
QIcon QtAppIcon();

// A CFwDC over a painter that is active on a widget; lives for one paint.
class CQtPainterDC final : public CFwDC {
public:
    // colErase: what EraseBackground fills with, the window's background.
    CQtPainterDC(QPainter& painter, QColor colErase);

    void DrawBitmap(const CBitmap& bitmap, const FW_RECT& rc) override;
    void DrawBitmapPart(const CBitmap& bitmap, const FW_RECT& rcSource, int x, int y) override;
    void EraseBackground(const FW_RECT& rc) override;
    void DrawAppIcon(int x, int y) override;
    void FillSolidRect(const FW_RECT& rc, std::uint32_t dwRgb) override;

private:
    QPainter& m_painter;
    QColor m_colErase;
};
