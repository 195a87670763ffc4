#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file whose last change is this close to now may be one that a copy is
// creating at this moment: QLockFile creates the file, then takes its flock.
constexpr qint64 FreshMs = 1000;

enum class State { Absent, Fresh, Held, Free, Unknown };

// What holds the lock file at path. Free: nobody holds its flock now; with
// take set, the file is then removed (only the very file that was judged,
// not one another copy put in its place meanwhile).
State probe(const QString &path, bool take)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat file {};
    if (::stat(name.constData(), &file) != 0)
        return errno == ENOENT ? State::Absent : State::Unknown;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageMs = (qint64(now.tv_sec) - qint64(file.st_mtim.tv_sec)) * 1000
        + (qint64(now.tv_nsec) - qint64(file.st_mtim.tv_nsec)) / 1000000;
    // A clock far from the file's (another machine's file) is no fresh file.
    if (std::llabs(ageMs) < FreshMs)
        return State::Fresh;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? State::Absent : State::Unknown;
    State state = State::Unknown;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        state = State::Free;
        struct stat opened {
        }, current{};
        if (take
            && (::fstat(fd, &opened) != 0 || ::stat(name.constData(), &current) != 0 || opened.st_dev != current.st_dev
                || opened.st_ino != current.st_ino || ::unlink(name.constData()) != 0))
            state = State::Unknown;
    } else if (errno == EWOULDBLOCK) {
        state = State::Held;
    }
    ::close(fd);
    return state;
}

// Removes a lock file that no running process holds, waiting up to graceMs
// for a fresh one to become old enough to judge. True when the file was
// removed or is gone.
bool removeStaleLock(const QString &path, int graceMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        switch (probe(path, true)) {
        case State::Absent:
        case State::Free:
            return true;
        case State::Fresh:
            if (waited.elapsed() >= graceMs)
                return false;
            QThread::msleep(100);
            continue;
        case State::Held:
        case State::Unknown:
            return false;
        }
    }
}

}  // namespace

QString SingleInstance::lockFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/quillora");
    return folder;
}

QString SingleInstance::lockPathOf(const QString &name, const QString &folder)
{
    return QDir(folder.isEmpty() ? lockFolder() : folder).filePath(name + QStringLiteral(".lock"));
}

SingleInstance::SingleInstance(const QString &name) : m_path(lockPathOf(name))
{
}

SingleInstance::SingleInstance(const QString &name, const QString &folder) : m_path(lockPathOf(name, folder))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire(int graceMs)
{
    if (m_held)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    for (int attempt = 0; attempt < 2 && !m_held; ++attempt) {
        m_lock = std::make_unique<QLockFile>(m_path);
        // No age limit: QLockFile judges by the process the file names (and
        // then removes the file itself), which it cannot do for another
        // host; the flock judges every other case below.
        m_lock->setStaleLockTime(0);
        m_held = m_lock->tryLock(0);
        m_heldElsewhere = !m_held && m_lock->error() == QLockFile::LockFailedError;
        if (m_held || !m_heldElsewhere || !removeStaleLock(m_path, graceMs))
            break;
    }
    return m_held;
}

bool SingleInstance::isHeld(const QString &path)
{
    switch (probe(path, false)) {
    case State::Absent:
    case State::Free:
        return false;
    case State::Fresh:
    case State::Held:
    case State::Unknown:
        break;
    }
    return true;
}
