#include "XmlDepth.h"

#include <algorithm>
#include <cstring>

Error xmlTooDeep(int maxDepth)
{
    return Error(QStringLiteral("The reply is nested deeper than %1 levels; it was refused").arg(maxDepth));
}

bool xmlWithinDepth(const QByteArray &xml, int maxDepth)
{
    const char *p = xml.constData();
    const char *const end = p + xml.size();
    // Steps past the first occurrence of marker at or after from; end when none.
    const auto past = [end](const char *from, const char *marker) {
        const size_t n = std::strlen(marker);
        while (from + n <= end) {
            const char *hit = static_cast<const char *>(std::memchr(from, marker[0], size_t(end - from)));
            if (!hit || hit + n > end)
                break;
            if (std::memcmp(hit, marker, n) == 0)
                return hit + n;
            from = hit + 1;
        }
        return end;
    };
    int depth = 0;
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            break;
        ++p;
        if (p < end && *p == '/') {
            depth = std::max(0, depth - 1);
            p = past(p, ">");
        } else if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0) {
            p = past(p + 3, "-->");
        } else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) {
            p = past(p + 8, "]]>");
        } else if (p < end && (*p == '?' || *p == '!')) {
            p = past(p, ">");
        } else {
            // A start tag: up to its ">" outside quoted values; "/>" closes it.
            char quote = 0;
            char last = 0;
            while (p < end && (quote || *p != '>')) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                }
                last = *p++;
            }
            if (p < end)
                ++p;
            if (last != '/' && ++depth > maxDepth)
                return false;
        }
    }
    return true;
}

void checkXmlDepth(const QByteArray &xml, int maxDepth)
{
    if (!xmlWithinDepth(xml, maxDepth))
        throw xmlTooDeep(maxDepth);
}
