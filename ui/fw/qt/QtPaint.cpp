// Painting of the Qt backend; see QtPaint.h.

#include "ui/fw/qt/QtPaint.h"

#include <QImage>
#include <QPainter>

#include "resources/qt/BitmapImpl.h"
#include "resources/qt/ResourcePath.h"

QIcon QtAppIcon()
{
    QIcon icon;
    // Each size has its own file, so QIcon can pick a picture that fits the size being painted
    // instead of scaling a single one.
    for (int nSize : ARR_APP_ICON_SIZES)
        icon.addFile(AppIconResourcePath(nSize), QSize(nSize, nSize));
    return icon;
}

CQtPainterDC::CQtPainterDC(QPainter& painter, QColor colErase) : m_painter(painter), m_colErase(colErase)
{
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void CQtPainterDC::DrawBitmap(const CBitmap& bitmap, const FW_RECT& rc)
{
    const QImage& image = bitmap.GetImpl().m_image;
    if (image.isNull() || rc.Width() <= 0 || rc.Height() <= 0)
        return;
    const QRect rcTarget(rc.left, rc.top, rc.Width(), rc.Height());
    // The sizes are compared in device pixels: at a ratio of 2, a 100 by 50 target matches an
    // image of 200 by 100, which is then drawn without resampling.
    if (image.size() == rcTarget.size() * m_painter.device()->devicePixelRatio()) {
        m_painter.drawImage(rcTarget, image);
        return;
    }
    // Qt's box-filter scaling is both faster and finer for the wizard's
    // downscaled pictures than a scaled draw.
    const qreal dpr = m_painter.device()->devicePixelRatio();
    QImage scaled = image.scaled(rcTarget.size() * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The picture was scaled to device pixels; without the ratio set on it, the painter would take
    // those as logical units and draw it twice too large at a ratio of 2.
    scaled.setDevicePixelRatio(dpr);
    m_painter.drawImage(rcTarget.topLeft(), scaled);
}

void CQtPainterDC::DrawBitmapPart(const CBitmap& bitmap, const FW_RECT& rcSource, int x, int y)
{
    const QImage& image = bitmap.GetImpl().m_image;
    // The source is clipped to the image, and the target moves by what was cut off: with
    // rcSource.left at -5 and x at 10, drawing starts at 15.
    const QRect rcPart = QRect(rcSource.left, rcSource.top, rcSource.Width(), rcSource.Height()) & image.rect();
    if (image.isNull() || rcPart.isEmpty())
        return;
    // Unscaled, at whole pixels: smoothing has nothing to do.
    m_painter.drawImage(QPoint(x + rcPart.left() - rcSource.left, y + rcPart.top() - rcSource.top), image, rcPart);
}

void CQtPainterDC::EraseBackground(const FW_RECT& rc)
{
    m_painter.fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), m_colErase);
}

void CQtPainterDC::DrawAppIcon(int x, int y)
{
    QtAppIcon().paint(&m_painter, QRect(x, y, 32, 32));
}

void CQtPainterDC::FillSolidRect(const FW_RECT& rc, std::uint32_t dwRgb)
{
    // The colour reads as 0xRRGGBB, so 0xFF0000 is red; the top byte is dropped and the fill is
    // opaque.
    m_painter.fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), QColor::fromRgb(dwRgb & 0xFFFFFFu));
}
