#include "RunningProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

namespace RunningProcess {
namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

// The id of this boot (a new one at every start of the system, unique
// across machines).
const QString &bootId()
{
    static const QString id =
        QString::fromLatin1(readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
    return id;
}

// The start time of a process in clock ticks since the boot (field 22 of
// /proc/<pid>/stat); empty when the process does not exist.
QString startTime(qint64 pid)
{
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name (field 2) is in parentheses and may hold blanks and
    // parentheses itself: the fields after it count from its last ")".
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // fields[0] is field 3 (the state); the start time is field 22.
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

}  // namespace

QString self()
{
    static const QString name = [] {
        const qint64 pid = qint64(::getpid());
        return bootId() + QLatin1Char('/') + QString::number(pid) + QLatin1Char('/') + startTime(pid);
    }();
    return name;
}

bool isRunning(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.size() != 3 || bootId().isEmpty() || parts[0] != bootId())
        return false;
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    const QString started = startTime(pid);
    return !started.isEmpty() && started == parts[2];
}

QList<qint64> runningFrom(const QString &path)
{
    const QFileInfo program(path);
    const QString wanted = program.absoluteFilePath();
    const QString canonical = program.canonicalFilePath();
    const QString replaced = QStringLiteral(" (deleted)");
    const qint64 own = qint64(::getpid());
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == own)
            continue;
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe.isEmpty())
            continue;  // gone, or another user's
        if (exe.endsWith(replaced))
            exe.chop(replaced.size());
        if (exe == wanted || (!canonical.isEmpty() && exe == canonical))
            found << pid;
    }
    return found;
}

}  // namespace RunningProcess
