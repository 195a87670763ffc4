/*
 * Keeps links and their texts in two parallel lists. Add appends to both, and the indexed
 * accessors check the index against the link list, throwing Error when it is out of range.
 */
#include "Mylinks.h"

#include "Error.h"

void myLinks::Add(const QString &link, const QString &text)
{
    links.append(link);
    texts.append(text);
}

int myLinks::LinkCount() const
{
    return int(links.size());
}

void myLinks::checkIndex(int index) const
{
    if (index < 0 || index >= links.size())
        throw Error(QStringLiteral("Index %1 of links not valid").arg(index));
}

QString myLinks::GetLink(int index) const
{
    checkIndex(index);
    return links.at(index);
}

void myLinks::SetLink(int index, const QString &link)
{
    checkIndex(index);
    links[index] = link;
}
