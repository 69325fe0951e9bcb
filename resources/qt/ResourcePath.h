#pragma once
// Where the embedded files live in Qt's resource system. The build embeds
// each image as ":/png/XXXX" (the resource id in four upper-case hex digits)
// and the application icon as ":/icon/<size>.png".

#include <QString>

#include <cstdint>

#include "resources/ImageCatalogue.h"  // generated: ARR_APP_ICON_SIZES

inline QString ImageResourcePath(std::uint16_t wResourceId)
{
    return QStringLiteral(":/png/") + QString::number(wResourceId, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

// The text block of a language (resources/TextTable.h): ":/texts/XXXX".
inline QString TextResourcePath(std::uint16_t wResourceId)
{
    return QStringLiteral(":/texts/") + QString::number(wResourceId, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

inline QString AppIconResourcePath(int nSize)
{
    return QStringLiteral(":/icon/%1.png").arg(nSize);
}
