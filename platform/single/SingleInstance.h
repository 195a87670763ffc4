#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The single running copy of the program: a lock file of the user's own
// (in the user's runtime folder, mode 0700, never a shared fixed path).
// The first copy holds the lock for its whole run; the operating system's
// process table tells a lock left behind by a crashed copy from a live one,
// so a stale lock never blocks the next start. A lock file that names no
// owner (empty or unreadable) and that no process holds is stale as well.
class SingleInstance {
public:
    // name: the lock's name (one per program).
    explicit SingleInstance(const QString &name = QStringLiteral("quillora"));
    // A lock in the given folder instead (beside a file that it guards).
    SingleInstance(const QString &name, const QString &folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the lock (false: another copy runs,
    // or the lock could not be made at all).
    bool acquire();
    bool isHolder() const { return m_held; }
    // After a failed acquire(): a live process holds the lock (false: the
    // lock could not be made, e.g. a folder without write access).
    bool heldElsewhere() const { return m_heldElsewhere; }
    QString lockPath() const { return m_path; }

    // The folder the locks live in: $XDG_RUNTIME_DIR (or Qt's per-user
    // fallback), else the user's config folder.
    static QString lockFolder();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
    bool m_heldElsewhere = false;
};
