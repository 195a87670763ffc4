#pragma once

#include <QList>
#include <QString>

// Names a running process so that another process on the same machine can
// tell whether it still runs: the boot it runs in, its process id and its
// start time (a process id is used again once its process has ended; the
// pair with the start time is not, within one boot).
namespace RunningProcess {

// This process: "<boot id>/<process id>/<start time>".
QString self();
// True when the process named (by its own self()) runs now. A name of
// another boot or machine, or one that cannot be read, names no running
// process here.
bool isRunning(const QString &name);
// The processes of this machine (that this user may look at) that run the
// program file at path, also when the file was replaced or removed since
// they started; this process is never among them.
QList<qint64> runningFrom(const QString &path);
}
