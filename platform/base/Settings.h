#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

// The program's settings file. Every address of an outside service and every
// deployment choice (extra CA file, key file) lives here, never in the code.
// The environment variable QUILLORA_SETTINGS names an INI file to use instead
// of the user's settings (the tests do so).
namespace Settings {
std::unique_ptr<QSettings> open();
QVariant get(const QString &key, const QVariant &fallback = {});
QString text(const QString &key);  // the value, or the built-in default of the key
// The same from settings already open (for several keys at once).
QString text(const QSettings &settings, const QString &key);
// The built-in default of a key ("" when it has none).
QString defaultText(const QString &key);
void set(const QString &key, const QVariant &value);

// Keys used across the program.
inline constexpr const char *CaFile = "Network/CaFile";  // extra trusted CA bundle
inline constexpr const char *ConnectTimeout = "Network/ConnectTimeoutSeconds";
inline constexpr const char *TransferTimeout = "Network/TransferTimeoutSeconds";
// The whole of one request to a blog or mail server (sending a post, logging in).
inline constexpr const char *RequestTimeout = "Network/RequestTimeoutSeconds";
// The whole of one download of a new program file.
inline constexpr const char *DownloadTimeout = "Update/DownloadTimeoutSeconds";
// The largest reply the program reads, in bytes, per kind of request.
inline constexpr const char *MaxPageBytes = "Network/MaxPageBytes";  // pages, searches, translation
inline constexpr const char *MaxXmlRpcBytes = "Network/MaxXmlRpcBytes";  // WordPress replies
inline constexpr const char *MaxFeedBytes = "Network/MaxFeedBytes";  // Blogger replies
inline constexpr const char *MaxServiceBytes = "Network/MaxServiceBytes";  // update check, news line
inline constexpr const char *MaxFtpListingBytes = "Network/MaxFtpListingBytes";
inline constexpr const char *MaxDownloadBytes = "Update/MaxDownloadBytes";  // a new program file
inline constexpr const char *KeyFile = "Security/KeyFile";  // key of the stored passwords
inline constexpr const char *HelpSiteUrl = "Services/HelpSiteUrl";
inline constexpr const char *MakerSiteUrl = "Services/MakerSiteUrl";
inline constexpr const char *UpdateServiceUrl = "Services/UpdateServiceUrl";
inline constexpr const char *NewsServiceUrl = "Services/NewsServiceUrl";
inline constexpr const char *DefaultPingUrls = "Services/DefaultPingUrls";
inline constexpr const char *BloggerAccountHost = "Services/BloggerAccountHost";
inline constexpr const char *BloggerBlogHost = "Services/BloggerBlogHost";
// The "source" of the Blogger account login: company-application-version.
inline constexpr const char *BloggerApplicationId = "Services/BloggerApplicationId";
}
