#include "Schema.h"

#include "Error.h"
#include "InDoubt.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace Db {
namespace {
const char *const kTables[] = {"blogs", "articles", "tags",  "categories", "config",
                               "stat",  "statOld",  "links", "replace",    "replacewith"};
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
    // The claims of the Poster Engine: the one table a file delivered
    // without it gets. A file that cannot take it (read-only) still opens;
    // the engine then sends nothing, since it cannot claim.
    try {
        Db::Query(InDoubt::createSql()).exec();
    } catch (const Error &) {
    }
}

}  // namespace Db
