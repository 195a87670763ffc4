/*
 * Maps a balloon hint's icon code to what is shown: any code other than Error or Warning shows as
 * Info, both as icon and as title.
 */
#include "BalloonIcon.h"

BalloonIcon shownIcon(BalloonIcon icon)
{
    switch (icon) {
    case BalloonIcon::Error:
    case BalloonIcon::Warning:
        return icon;
    default:
        return BalloonIcon::Info;
    }
}

QString balloonTitle(BalloonIcon icon)
{
    switch (shownIcon(icon)) {
    case BalloonIcon::Error:
        return QStringLiteral("Error");
    case BalloonIcon::Warning:
        return QStringLiteral("Warning");
    default:
        return QStringLiteral("Info");
    }
}
