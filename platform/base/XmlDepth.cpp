#include "XmlDepth.h"

#include <cstring>
#include <string_view>
#include <vector>

Error xmlTooDeep(int maxDepth)
{
    return Error(QStringLiteral("The reply is nested deeper than %1 levels; it was refused").arg(maxDepth));
}

namespace {

bool endsName(char c)
{
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}

bool xmlWithinDepth(const QByteArray &xml, int maxDepth, XmlTags tags)
{
    const char *p = xml.constData();
    const char *const end = p + xml.size();
    const bool xmlRules = tags == XmlTags::Xml;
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
    // The name that starts at from, up to a blank, "/" or ">".
    const auto nameAt = [end](const char *from) {
        const char *to = from;
        while (to < end && !endsName(*to))
            ++to;
        return std::string_view(from, size_t(to - from));
    };
    // The names of the open elements, innermost last; never longer than maxDepth + 1.
    std::vector<std::string_view> open;
    open.reserve(size_t(maxDepth > 0 ? maxDepth : 0) + 1);
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            break;
        ++p;
        if (p < end && *p == '/') {
            const std::string_view name = nameAt(p + 1);
            if (!open.empty() && open.back() == name)
                open.pop_back();
            p = xmlRules ? past(p, ">") : p + 1 + name.size();
        } else if (p < end && (*p == '?' || *p == '!')) {
            // No element. A reader that knows no such markup finds the tags in it.
            if (!xmlRules)
                continue;
            if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0)
                p = past(p + 3, "-->");
            else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0)
                p = past(p + 8, "]]>");
            else
                p = past(p, ">");
        } else {
            // A start tag: up to its ">" (outside quoted values, by XML's
            // rules; otherwise also up to the next "<", which begins a tag
            // of its own); "/>" closes it.
            const std::string_view name = nameAt(p);
            if (name.empty())
                continue;  // a "<" that begins no tag for either reader
            char quote = 0;
            char last = 0;
            while (p < end && (quote || (*p != '>' && (xmlRules || *p != '<')))) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (xmlRules && (*p == '"' || *p == '\'')) {
                    quote = *p;
                }
                last = *p++;
            }
            const bool closed = p < end && *p == '>';
            if (closed)
                ++p;
            if (closed && last == '/')
                continue;
            open.push_back(name);
            if (int(open.size()) > maxDepth)
                return false;
        }
    }
    return true;
}

void checkXmlDepth(const QByteArray &xml, int maxDepth, XmlTags tags)
{
    if (!xmlWithinDepth(xml, maxDepth, tags))
        throw xmlTooDeep(maxDepth);
}
