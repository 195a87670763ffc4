/*
 * Counts how many requests hold a mark: for a folder, each file containing it counts once; for a
 * file, each line containing it counts once.
 */
#include "PeerLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestSupport {

int peerRequests(const QString &log, const QString &mark)
{
    const QByteArray wanted = mark.toUtf8();
    int count = 0;
    if (QFileInfo(log).isDir()) {
        const QDir store(log);
        for (const QString &name : store.entryList(QDir::Files)) {
            QFile f(store.filePath(name));
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(wanted))
                ++count;
        }
        return count;
    }
    QFile f(log);
    // A missing or unreadable log counts as zero.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.contains(wanted))
            ++count;
    return count;
}

}  // namespace TestSupport
