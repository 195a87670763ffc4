#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace TestSupport {

// A built program that a test starts in a sandbox: the sandbox is its
// working folder and holds its settings file, runtime folder (where its
// single-copy lock lives) and database; its boxes close by themselves. Its
// standard error is gathered as it comes. Killed when the object goes, when
// it still runs.
class ProgramProcess : public QProcess {
public:
    // platform: the Qt platform it shows its windows on; runtime: its runtime
    // folder below the sandbox; extra: more of its environment; folder: its
    // working folder when not the sandbox.
    ProgramProcess(const Sandbox &box, const QString &binary, const QString &platform = QStringLiteral("offscreen"),
                   const QString &runtime = QStringLiteral("runtime"), const QProcessEnvironment &extra = {},
                   const QString &folder = QString());
    ~ProgramProcess() override;

    // Everything it has written to its standard error so far.
    QByteArray errors();
    // True once its standard error holds text; false when it ended or
    // timeoutMs passed without it.
    bool waitForError(const QByteArray &text, int timeoutMs);

private:
    QByteArray m_errors;
};

}
