/*
 * Keeps one replaceable function that opens addresses, and builds the program version text and
 * help-site addresses from settings.
 */
#include "Shell.h"

#include "Settings.h"

#include <QUrl>

namespace {
Shell::Opener &opener()
{
    // Empty until setOpener is called; open does nothing while it is.
    static Shell::Opener fn;
    return fn;
}
}

namespace Shell {

void open(const QString &address)
{
    if (address.trimmed().isEmpty() || !opener())
        return;
    opener()(address);
}

Opener setOpener(Opener fn)
{
    // The earlier opener is handed back so a caller can put it back later.
    Opener previous = std::move(opener());
    opener() = std::move(fn);
    return previous;
}

QString programVersion()
{
    return QStringLiteral(QUILLORA_PROGRAM_VERSION);
}

QString helpPageAddress(const QString &keyword)
{
    return Settings::serviceAddress(HelpSiteUrl, QStringLiteral("/help/index.htm#page=") + keyword);
}

QString introVideoAddress()
{
    return Settings::serviceAddress(HelpSiteUrl, QStringLiteral("/video2/quillora2.html"));
}
}
