#pragma once

#include "Settings.h"

#include <QString>
#include <functional>

// The shell's "open" for web addresses and help pages, and what the program
// knows about itself. The opener is a seam: the program installs the desktop's
// URL handler at start, tests install a recorder. The result is never checked.
namespace Shell {

// The program's help site and its maker's site.
inline constexpr Settings::Key HelpSiteUrl{"Services/HelpSiteUrl", "https://www.quillora.example/"};
inline constexpr Settings::Key MakerSiteUrl{"Services/MakerSiteUrl", "https://www.quillora.example/"};

using Opener = std::function<void(const QString &address)>;

// Opens an address in the user's browser; does nothing for an empty address
// or while no opener is installed.
void open(const QString &address);
// Replaces the opener; returns the previous one.
Opener setOpener(Opener opener);

// The program's version as the build gives it (e.g. "2.0.0.0").
QString programVersion();

// HelpSiteUrl (Settings::serviceAddress) + "/help/index.htm#page=" + keyword.
QString helpPageAddress(const QString &keyword);
// HelpSiteUrl + "/video2/quillora2.html".
QString introVideoAddress();
}
