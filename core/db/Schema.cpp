#include "Schema.h"

#include "Error.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace Db {
namespace {
const char *const kTables[] = {"blogs", "articles", "tags", "categories", "config",
                               "stat", "statOld", "links", "replace", "replacewith"};
}

void open(const QString &file)
{
    open(QLatin1String(Alias), file, [&file](const QSqlDatabase &db) {
        const QStringList present = db.tables();
        for (const char *table : kTables) {
            if (!present.contains(QLatin1String(table), Qt::CaseInsensitive))
                throw Error(QStringLiteral("Table %1 not found in the database file %2")
                                .arg(QLatin1String(table), QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
        }
    });
}

} // namespace Db
