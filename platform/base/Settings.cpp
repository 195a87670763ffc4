#include "Settings.h"

#include <QHash>
#include <QSettings>

namespace {
const QHash<QString, QString> &defaults()
{
    static const QHash<QString, QString> table = {
        {Settings::HelpSiteUrl, QStringLiteral("https://www.quillora.example/")},
        {Settings::MakerSiteUrl, QStringLiteral("https://www.quillora.example/")},
        {Settings::UpdateServiceUrl, QStringLiteral("https://www.quillora.example")},
        {Settings::NewsServiceUrl, QStringLiteral("https://www.quillora.example")},
        // Five ping services, one a line.
        {Settings::DefaultPingUrls,
         QStringLiteral("http://rpc.pingomatic.com\n"
                        "http://ping.blo.gs/servlet/weblogUpdates\n"
                        "http://ping.feedburner.com\n"
                        "http://rpc.weblogs.com/rpc/\n"
                        "http://www.pingmyblog.com/ping.php")},
        {Settings::BloggerAccountHost, QStringLiteral("https://www.google.com")},
        {Settings::BloggerBlogHost, QStringLiteral("https://www.blogger.com")},
        {Settings::BloggerApplicationId, QStringLiteral("Quillora-Quillora-" QUILLORA_VERSION)},
        {Settings::ConnectTimeout, QStringLiteral("20")},
        {Settings::TransferTimeout, QStringLiteral("60")},
        {Settings::RequestTimeout, QStringLiteral("120")},
        {Settings::DownloadTimeout, QStringLiteral("3600")},
        {Settings::MaxPageBytes, QStringLiteral("16777216")},  // 16 MiB
        {Settings::MaxXmlRpcBytes, QStringLiteral("16777216")},  // 16 MiB
        {Settings::MaxFeedBytes, QStringLiteral("16777216")},  // 16 MiB
        {Settings::MaxServiceBytes, QStringLiteral("1048576")},  // 1 MiB
        {Settings::MaxFtpListingBytes, QStringLiteral("16777216")},  // 16 MiB
        {Settings::MaxDownloadBytes, QStringLiteral("268435456")},  // 256 MiB
    };
    return table;
}
}

std::unique_ptr<QSettings> Settings::open()
{
    const QByteArray file = qgetenv("QUILLORA_SETTINGS");
    if (!file.isEmpty())
        return std::make_unique<QSettings>(QString::fromLocal8Bit(file), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillora"),
                                       QStringLiteral("quillora"));
}

QVariant Settings::get(const QString &key, const QVariant &fallback)
{
    return open()->value(key, fallback);
}

QString Settings::text(const QString &key)
{
    return text(*open(), key);
}

QString Settings::text(const QSettings &settings, const QString &key)
{
    return settings.value(key, defaults().value(key)).toString();
}

QString Settings::defaultText(const QString &key)
{
    return defaults().value(key);
}

void Settings::set(const QString &key, const QVariant &value)
{
    auto s = open();
    s->setValue(key, value);
    s->sync();
}
