/*
 * Starts the program with an environment that points its platform, runtime folder, settings and
 * box timeout into the sandbox. It keeps all standard error output gathered so far, so tests can
 * wait for text in it.
 */
#include "ProgramProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace TestSupport {

ProgramProcess::ProgramProcess(const Sandbox &box, const QString &binary, const QString &platform, const QString &runtime,
                               const QProcessEnvironment &extra, const QString &folder)
{
    QDir(box.path()).mkpath(runtime);
    // The XDG base directory rules want the runtime folder readable only by its owner.
    QFile::setPermissions(box.file(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), box.file(runtime));
    env.insert(QStringLiteral("QUILLORA_SETTINGS"), box.settingsFile());
    env.insert(QStringLiteral("QUILLORA_BOX_TIMEOUT_MS"), QStringLiteral("300"));
    // Inserted last, so these entries override the ones above and the system's.
    env.insert(extra);
    setProcessEnvironment(env);
    setWorkingDirectory(folder.isEmpty() ? box.path() : folder);
    start(binary, {});
}

ProgramProcess::~ProgramProcess()
{
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished();
    }
}

QByteArray ProgramProcess::errors()
{
    // readAllStandardError empties Qt's buffer, so the output is appended here to keep earlier
    // text searchable.
    m_errors += readAllStandardError();
    return m_errors;
}

bool ProgramProcess::waitForError(const QByteArray &text, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (errors().contains(text))
            return true;
        // The text is checked before the state, so output written just before the program ended
        // still counts.
        if (state() != QProcess::Running || t.elapsed() >= timeoutMs)
            return false;
        waitForReadyRead(100);
    }
}

}  // namespace TestSupport
