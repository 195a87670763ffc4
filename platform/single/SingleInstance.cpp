#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A lock file that names no owner: empty, cut short or not a lock at all
// (a copy that died while writing it, a full disk). QLockFile cannot tell
// whose it is and would refuse every later start for good. It is stale
// when nobody holds the file itself: a live holder keeps an flock on it
// from the moment it creates the file, before it writes its owner.
// Returns true when such a file was removed.
bool removeLockWithoutOwner(const QString &path)
{
    QElapsedTimer waited;
    waited.start();
    // A copy starting right now has the file empty for a moment: give it a
    // little time to write its owner before the file counts as stale.
    while (waited.elapsed() < 1500) {
        QLockFile probe(path);
        qint64 pid = 0;
        QString host, app;
        if (probe.getLockInfo(&pid, &host, &app) && pid > 0)
            return false;  // an owner is named: QLockFile's own rules decide
        const QFileInfo info(path);
        if (!info.exists())
            return true;  // gone meanwhile: try again
        if (info.lastModified().msecsTo(QDateTime::currentDateTime()) >= 1000) {
            const QByteArray name = QFile::encodeName(path);
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;  // cannot even be opened: not ours to judge
            bool removed = false;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                removed = ::unlink(name.constData()) == 0;  // nobody holds it
            ::close(fd);
            return removed;
        }
        QThread::msleep(100);
    }
    return false;
}

}  // namespace

QString SingleInstance::lockFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/quillora");
    return folder;
}

SingleInstance::SingleInstance(const QString &name) : m_path(QDir(lockFolder()).filePath(name + QStringLiteral(".lock")))
{
}

SingleInstance::SingleInstance(const QString &name, const QString &folder)
    : m_path(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    if (m_held)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    for (int attempt = 0; attempt < 2 && !m_held; ++attempt) {
        m_lock = std::make_unique<QLockFile>(m_path);
        // No age limit: a lock is stale only when the process that wrote it is
        // gone, which QLockFile checks itself (and then removes the file).
        m_lock->setStaleLockTime(0);
        m_held = m_lock->tryLock(0);
        m_heldElsewhere = !m_held && m_lock->error() == QLockFile::LockFailedError;
        if (m_held || !m_heldElsewhere || !removeLockWithoutOwner(m_path))
            break;
    }
    return m_held;
}
