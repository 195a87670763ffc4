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
    // without it gets, and the owner column a table made before it had
    // gets. A file that cannot take them (read-only) still opens; the engine
    // then sends nothing, since it cannot claim.
    try {
        Db::Query(InDoubt::createSql()).exec();
        Db::Query columns(QStringLiteral("pragma table_info(sending)"));
        columns.exec();
        bool hasOwner = false;
        while (columns.next())
            hasOwner = hasOwner || columns.value(1).toString().compare(QLatin1String("Owner"), Qt::CaseInsensitive) == 0;
        if (!hasOwner)
            Db::Query(InDoubt::addOwnerSql()).exec();
    } catch (const Error &) {
    }
}

}  // namespace Db
