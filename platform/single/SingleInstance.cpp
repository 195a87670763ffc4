#include "SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

QString SingleInstance::lockFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/quillora");
    return folder;
}

SingleInstance::SingleInstance(const QString &name)
    : m_path(QDir(lockFolder()).filePath(name + QStringLiteral(".lock")))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    if (m_held)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_path);
    // No age limit: a lock is stale only when the process that wrote it is
    // gone, which QLockFile checks itself (and then removes the file).
    m_lock->setStaleLockTime(0);
    m_held = m_lock->tryLock(0);
    return m_held;
}
