#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The single running copy of the program: a lock file of the user's own
// (in the user's runtime folder, mode 0700, never a shared fixed path), or
// one beside a file that it guards. The first copy holds the lock for its
// whole run, and holds an flock on the file from the moment it creates it.
// That flock, not the file's text, tells a live lock from a stale one: a
// lock file that no running process holds is stale whatever it names
// (another host, machine or boot, a process that is gone, or nothing), and
// is taken over, so a lock left by a crash, restored from a backup or
// carried along with a copied folder never blocks a start.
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
    // or the lock could not be made at all). A lock file written less than a
    // second ago may be one that a starting copy has not locked yet: it is
    // given up to graceMs to become old enough to judge, and counts as held
    // after that.
    bool acquire(int graceMs = 1500);
    bool isHolder() const { return m_held; }
    // After a failed acquire(): a live process holds the lock (false: the
    // lock could not be made, e.g. a folder without write access).
    bool heldElsewhere() const { return m_heldElsewhere; }
    QString lockPath() const { return m_path; }

    // True when a running process (this one included) holds the lock file
    // at path; a file written less than a second ago counts as held. Takes
    // nothing over.
    static bool isHeld(const QString &path);
    // The path of the lock of that name in the lock folder, or in folder.
    static QString lockPathOf(const QString &name, const QString &folder = QString());

    // The folder the locks live in: $XDG_RUNTIME_DIR (or Qt's per-user
    // fallback), else the user's config folder.
    static QString lockFolder();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
    bool m_heldElsewhere = false;
};
