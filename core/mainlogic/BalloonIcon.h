#pragma once

#include <QString>

// The icon of a balloon hint, by the codes it has always had; a code that is
// none of these shows as Info.
enum class BalloonIcon : int { Error = 16, Warning = 48, Info = 64 };

// The icon a code shows as: Error and Warning as themselves, any other as Info.
BalloonIcon shownIcon(BalloonIcon icon);

// The title of a balloon by its icon: "Error", "Warning", else "Info".
QString balloonTitle(BalloonIcon icon);
