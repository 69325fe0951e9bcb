#pragma once
// CBitmap over a QImage in ARGB32 premultiplied format, the format QPainter
// draws fastest. Window backends draw GetImpl().m_image with QPainter.

#include <QImage>

#include "resources/Bitmap.h"

struct CBitmap::Impl {
    QImage m_image;  // null when the picture failed to decode
};
