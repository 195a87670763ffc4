/*
 * Reads the update service's reply, builds and reads back the updater's four-field parameter
 * string, and forms the service address. build and parse share check(), which applies each field's
 * length limit and the control-character rule. check() finds a field's entry in fieldInfo by the
 * field's position in CommandLine.
 */
#include "UpdateProtocol.h"

#include "Error.h"
#include "Settings.h"

#include <QStringList>
#include <QUrl>

namespace UpdateProtocol {

namespace {

struct Field {
    const char *name;
    int limit;
};
// The order must stay that of CommandLine, since build and parse pick the entry by field position.
constexpr Field fieldInfo[4] = {
    {"window title", MaxTitle},
    {"download address", MaxDownloadUrl},
    {"program path", MaxTargetPath},
    {"restart flag", MaxRestartFlag},
};

bool hasControl(const QString &text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

void check(const QString &value, int index)
{
    const Field &f = fieldInfo[index];
    if (value.size() > f.limit)
        throw Error(
            QStringLiteral("The %1 of the update is longer than %2 characters").arg(QLatin1String(f.name)).arg(f.limit));
    if (hasControl(value))
        throw Error(QStringLiteral("The %1 of the update holds a control character").arg(QLatin1String(f.name)));
}

}  // namespace

std::optional<Reply> parseReply(const QString &body)
{
    if (body.isEmpty() || body.front() != QLatin1Char('['))
        return std::nullopt;
    const QString inner = body.mid(1, body.size() - 2);
    const qsizetype bar = inner.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return std::nullopt;
    return Reply{inner.left(bar), inner.mid(bar + 1)};
}

QString build(const CommandLine &fields)
{
    const QString values[4] = {fields.titleText, fields.downloadUrl, fields.targetPath, fields.restartFlag};
    for (int i = 0; i < 4; ++i) {
        check(values[i], i);
        if (values[i].isEmpty())
            throw Error(QStringLiteral("The %1 of the update is empty").arg(QLatin1String(fieldInfo[i].name)));
        if (values[i].contains(QLatin1Char('|')))
            throw Error(QStringLiteral("The %1 of the update holds a \"|\"").arg(QLatin1String(fieldInfo[i].name)));
    }
    // E.g. title "T", address "U", path "P" and flag "1" give "T|U|P|1".
    return QStringList{values[0], values[1], values[2], values[3]}.join(QLatin1Char('|'));
}

CommandLine parse(const QString &parameters)
{
    const QStringList parts = parameters.split(QLatin1Char('|'));
    if (parts.size() > 4)
        throw Error(QStringLiteral("The command line holds more than four fields"));
    QString values[4];
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].isEmpty())
            break;
        check(parts[i], i);
        values[i] = parts[i];
    }
    return CommandLine{values[0], values[1], values[2], values[3]};
}
QString serviceAddress(const Settings::Key &setting, const QString &servicePath)
{
    const QString address = Settings::text(setting).trimmed();
    const QString path = QUrl(address).path();
    const bool bare = path.isEmpty() || path == QLatin1String("/");
    return (bare ? Settings::serviceAddress(address, servicePath) : address) + QStringLiteral("?p=quillora");
}

}
