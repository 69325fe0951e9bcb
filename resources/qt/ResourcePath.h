#pragma once
// Where the embedded files live in Qt's resource system. The build embeds
// each image as ":/png/XXXX" (the resource id in four upper-case hex digits)
// and the application icon as ":/icon/<size>.png".

#include <QString>

#include <cstdint>

inline QString ImageResourcePath(std::uint16_t wResourceId)
{
    return QStringLiteral(":/png/") + QString::number(wResourceId, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

// Sizes of the application icon's pictures, largest first.
inline constexpr int ARR_APP_ICON_SIZES[] = {256, 48, 32, 24, 16};

inline QString AppIconResourcePath(int nSize)
{
    return QStringLiteral(":/icon/%1.png").arg(nSize);
}
