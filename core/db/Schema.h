#pragma once

#include "Database.h"

// The program's database: the delivered SQLite file with every table in
// place, opened under the alias "PennrookDB". A file without the tables is an
// error, never a database to fill.
namespace Db {

inline constexpr const char *Alias = "PennrookDB";
inline constexpr const char *DefaultFile = "Database/quilloraDB.abs";

// Opens the file (relative to the working folder unless absolute) on the
// calling thread and checks that every table is there. Throws Error with a
// clear message when it cannot. The table of the engine's claims (InDoubt.h)
// is created when the file has none, and given its owner column when it
// lacks it.
void open(const QString &file = QString::fromLatin1(DefaultFile));
}
