/*
 * Reads the Atom entry that the blog service returns after a post into a BloggerPost. A blank text
 * throws, and a text nested too deep gives an empty post. Otherwise a stream reader walks the
 * children of the root element. It takes the text of id, published, updated and title, the
 * attributes of each link and the sub-elements of author, and skips everything else. A reply that
 * breaks off part-way leaves the fields read up to that point.
 */
#include "BloggerPost.h"

#include "Error.h"

#include "XmlDepth.h"

#include <QXmlStreamReader>

namespace {

QString elementText(QXmlStreamReader &xml)
{
    // IncludeChildElements takes the text of nested markup (a title holding an element, say)
    // instead of failing on it. Surrounding blanks are dropped.
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

BloggerAutor readAuthor(QXmlStreamReader &xml)
{
    BloggerAutor author;
    // Ends at the closing author tag or at a read error. Each author field keeps the last element
    // of its name.
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("name"))
            author.name = elementText(xml);
        else if (name == QLatin1String("uri"))
            author.uri = elementText(xml);
        else if (name == QLatin1String("email"))
            author.email = elementText(xml);
        else
            xml.skipCurrentElement();
    }
    return author;
}

}  // namespace

BloggerPost BloggerPost::fromXml(const QString &text)
{
    if (text.trimmed().isEmpty())
        throw Error(QStringLiteral("Unable to create a blogger post from an empty xml"));
    // The element texts are read by a reader that recurses on depth: a
    // reply nested too deep is not read.
    if (!xmlWithinDepth(text.toUtf8()))
        return {};

    BloggerPost post;
    QXmlStreamReader xml(text);
    // No root element, as in a text with only a prolog, gives an empty post.
    if (!xml.readNextStartElement())
        return post;
    // readNextStartElement turns false at the root's end tag or on a read error. The reader's
    // error is not checked, so a broken reply keeps what was read before the break.
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("id")) {
            post.id = elementText(xml);
        } else if (name == QLatin1String("published")) {
            post.published = elementText(xml);
        } else if (name == QLatin1String("updated")) {
            post.updated = elementText(xml);
        } else if (name == QLatin1String("title")) {
            post.title = elementText(xml);
        } else if (name == QLatin1String("link")) {
            const QXmlStreamAttributes a = xml.attributes();
            BloggerLink link{a.value(QLatin1String("rel")).toString(), a.value(QLatin1String("type")).toString(),
                             a.value(QLatin1String("href")).toString().remove(QLatin1Char('\'')),
                             a.value(QLatin1String("title")).toString()};
            // With several "alternate" links, the last one wins.
            if (link.rel == QLatin1String("alternate"))
                post.alternateUrl = link.href;
            post.links.append(link);
            // Skips the link's own children and moves past its end tag.
            xml.skipCurrentElement();
        } else if (name == QLatin1String("author")) {
            post.author = readAuthor(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
    return post;
}
