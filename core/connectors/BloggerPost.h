#pragma once

#include <QList>
#include <QString>

// One link of an Atom entry.
struct BloggerLink {
    QString rel;
    QString type;
    QString href;  // single quote characters removed
    QString title;
};

// The author of an Atom entry.
struct BloggerAutor {
    QString name;
    QString uri;
    QString email;
};

// One Atom entry as the blog service returns it after a post.
class BloggerPost {
public:
    // Reads the entry from its XML text. A text that is empty or all blanks
    // throws Error; anything else is read as far as it is readable (an entry
    // the service accepted is never turned into a failure by its reply).
    static BloggerPost fromXml(const QString &xml);

    QString id;
    QString published;
    QString updated;
    QString title;
    QString alternateUrl;  // href of the link whose rel is "alternate"
    QList<BloggerLink> links;  // in document order
    BloggerAutor author;
};
