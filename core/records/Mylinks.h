#pragma once

#include <QString>
#include <QStringList>

// A list of links with a text for each, kept as two parallel lists.
class myLinks {
public:
    QStringList links;
    QStringList texts;

    void Add(const QString &link, const QString &text);
    int LinkCount() const;
    QString GetLink(int index) const;
    void SetLink(int index, const QString &link);

private:
    void checkIndex(int index) const;
};
