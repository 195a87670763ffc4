#pragma once

#include "Settings.h"

// The settings of the network clients, with their built-in values.
namespace NetSettings {
inline constexpr Settings::Key CaFile{"Network/CaFile"};  // extra trusted CA bundle
inline constexpr Settings::Key ConnectTimeout{"Network/ConnectTimeoutSeconds", "20"};
inline constexpr Settings::Key TransferTimeout{"Network/TransferTimeoutSeconds", "60"};
// The whole of one request to a blog or mail server (sending a post, logging in).
inline constexpr Settings::Key RequestTimeout{"Network/RequestTimeoutSeconds", "120"};
// The whole of one download of a new program file.
inline constexpr Settings::Key DownloadTimeout{"Update/DownloadTimeoutSeconds", "3600"};
// The largest reply the program reads, in bytes, per kind of request.
inline constexpr Settings::Key MaxPageBytes{"Network/MaxPageBytes", "16777216"};  // 16 MiB: pages, searches, translation
inline constexpr Settings::Key MaxXmlRpcBytes{"Network/MaxXmlRpcBytes", "16777216"};  // 16 MiB: WordPress replies
inline constexpr Settings::Key MaxFeedBytes{"Network/MaxFeedBytes", "16777216"};  // 16 MiB: Blogger replies
inline constexpr Settings::Key MaxServiceBytes{"Network/MaxServiceBytes", "1048576"};  // 1 MiB: update check, news line
inline constexpr Settings::Key MaxFtpListingBytes{"Network/MaxFtpListingBytes", "16777216"};  // 16 MiB
inline constexpr Settings::Key MaxDownloadBytes{"Update/MaxDownloadBytes", "268435456"};  // 256 MiB: a new program file
}
