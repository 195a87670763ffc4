#pragma once

#include "Settings.h"

#include <QString>
#include <optional>

// The news service's reply and what the news line does with it, without
// widgets.
namespace NewsLine {

struct News {
    QString text;  // shown as it came, leading blanks included
    QString link;  // opened by a click on the news line
};

// Reads a reply "[" text "|" link "]" (the rules of the update service's
// reply). Empty when the reply does not follow them, when the text is only
// blanks, or when the link is not an http or https address: such news is
// not shown.
std::optional<News> parseReply(const QString &body);

// The news service's address.
inline constexpr Settings::Key ServiceUrlKey{"Services/NewsServiceUrl", "https://www.quillora.example"};

// The address of the news service: the setting ServiceUrlKey (a bare
// server address gets the path "/demo/news.php") followed by "?p=quillora".
QString serviceAddress();

}
