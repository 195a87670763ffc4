/*
 * Edits one SQLite table's rows through a cursor. loadColumns reads the column layout and decides
 * which fields are read per page and which per row. readRows fetches only the filtered, ordered
 * rowids, and columnValue fills values on first access through readPage or lazyValues. Editing
 * moves between Browse, Edit and Insert, and post writes the assigned fields by insert or by
 * update on the rowid, then reads the rows again. Each change of the rows or of the current row
 * makes every detail in m_details read its rows again for the new link value. Before any move,
 * checkBrowseMode stores or drops a pending edit.
 */
#include "TableDataset.h"

#include <QHash>

#include <algorithm>

#include "Database.h"
#include "Error.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>

namespace Data {

TableDataset::TableDataset(const QString &table, QObject *parent) : QObject(parent), m_table(table)
{
}

TableDataset::~TableDataset()
{
    // Takes this dataset out of its master's list, so the master no longer keeps an entry for it.
    if (m_master)
        m_master->m_details.removeAll(QPointer<TableDataset>(this));
}

void TableDataset::setTable(const QString &table)
{
    // The column layout and the row caches belong to the open table, so the dataset has to be
    // closed before the table changes.
    if (isOpen())
        throw Error(QStringLiteral("Cannot change the table of the open dataset %1").arg(owner()));
    m_table = table;
}

void TableDataset::setKeyFields(const QString &fields)
{
    m_keyFields.clear();
    // Names are separated by ';' with empty parts skipped and each part trimmed: "Blog_id; Title;"
    // gives Blog_id and Title.
    for (const QString &f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_keyFields.append(f.trimmed());
}

void TableDataset::setFilter(const QString &condition, const QVariantList &values)
{
    m_filter = condition.trimmed();
    m_filterValues = values;
}

void TableDataset::setMaster(TableDataset *master, const QString &masterField, const QString &detailField)
{
    // A dataset that is its own master would call followMaster on itself from its own
    // rowsChangedNotify without end.
    if (master == this)
        throw Error(QStringLiteral("A dataset cannot be its own master"));
    // Leaves the previous master's list before joining the new one, so one master at most follows
    // this dataset. A null master detaches it.
    if (m_master)
        m_master->m_details.removeAll(QPointer<TableDataset>(this));
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    if (master)
        master->m_details.append(this);
}

void TableDataset::addLookup(const QString &name, TableDataset *source, const QString &keyField, const QString &sourceKey,
                             const QString &sourceField, int size)
{
    // A field lookup takes sourceField from the first source row whose sourceKey equals this row's
    // keyField. A size above 0 cuts the text to that many characters.
    m_lookups.append(Lookup{name, source, keyField, sourceKey, sourceField, size, {}});
}

void TableDataset::addLookup(const QString &name, TableDataset *source, const QString &keyField, const QString &sourceKey,
                             LookupValue valueOf)
{
    // A computed lookup passes the source dataset and the matching row index to valueOf. Its size
    // of 0 means no cutting.
    m_lookups.append(Lookup{name, source, keyField, sourceKey, QString(), 0, std::move(valueOf)});
}

void TableDataset::setLazyFields(const QString &fields)
{
    m_lazyNames.clear();
    for (const QString &f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_lazyNames.append(f.trimmed());
}

// --- open / close -----------------------------------------------------------

QString TableDataset::owner() const
{
    return QStringLiteral("table ") + m_table;
}

QString TableDataset::quoted(const QString &identifier) const
{
    // Quotes the identifier as the current connection's driver requires, for use in the generated
    // SQL.
    return Db::connection().driver()->escapeIdentifier(identifier, QSqlDriver::FieldName);
}

void TableDataset::requireOpen() const
{
    if (!isOpen())
        throw Error(QStringLiteral("The dataset on %1 is not open").arg(owner()));
}

void TableDataset::run(const Handler &h)
{
    // A copy, so that a handler may detach or replace itself while it runs.
    const Handler call = h;
    if (call)
        call(*this);
}

void TableDataset::loadColumns()
{
    QSqlDatabase db = Db::connection();
    QString actual;
    // Matches the table name without regard to case, and m_table takes the database's own
    // spelling. Among several matches the last one wins.
    for (const QString &t : db.tables())
        if (t.compare(m_table, Qt::CaseInsensitive) == 0)
            actual = t;
    if (actual.isEmpty())
        throw Error(QStringLiteral("Table '%1' not found in the database").arg(m_table));
    m_table = actual;

    // Column order and the integer primary key (SQLite's rowid alias, filled
    // by the database on insert).
    m_fields.clear();
    m_autoKey = -1;
    // In each table_info row, value 1 is the column name, value 2 the declared type and value 5
    // the column's position in the primary key, 0 when it is not part of it.
    Db::Query info(QStringLiteral("pragma table_info(%1)").arg(quoted(actual)));
    info.exec();
    int keyColumns = 0;
    int integerKey = -1;
    while (info.next()) {
        const QString name = info.value(1).toString();
        if (info.value(5).toInt() > 0) {
            ++keyColumns;
            if (info.value(2).toString().compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0)
                integerKey = m_fields.count();
        }
        m_fields.append(name);
    }
    // Only a single-column key declared exactly "integer" counts as the rowid alias. A key such as
    // (A integer, B text), or one declared "int", leaves m_autoKey at -1.
    if (keyColumns == 1)
        m_autoKey = integerKey;
    // Every configured name is checked now, so a wrong key, link or lookup field throws at open
    // and not at its first read.
    for (const QString &k : m_keyFields)
        m_fields.require(k, owner());
    if (m_master)
        m_fields.require(m_detailField, owner());
    for (const Lookup &l : m_lookups) {
        m_fields.require(l.keyField, owner());
        // valueAt consults the lookups before the columns, so a lookup with a column's name would
        // hide that column.
        if (m_fields.indexOf(l.name) >= 0)
            throw Error(QStringLiteral("Looked-up field '%1' hides a column of %2").arg(l.name, owner()));
    }

    // The fields that order, link and identify rows are read with the rows.
    m_lazy.fill(false, m_fields.count());
    QStringList keep = m_keyFields;
    if (m_master)
        keep << m_detailField;
    for (const Lookup &l : m_lookups)
        keep << l.keyField;
    for (const QString &name : m_lazyNames) {
        const int column = m_fields.require(name, owner());
        // The integer key is filled from the rowid in readRows, so it can be neither lazy nor
        // paged.
        if (column == m_autoKey || keep.contains(name, Qt::CaseInsensitive))
            throw Error(
                QStringLiteral("Field '%1' of %2 orders or links its rows and cannot be read per row").arg(name, owner()));
        m_lazy[column] = true;
    }
    // Every other field but the integer key (the rowid itself) is read per
    // page of rows.
    m_paged.fill(false, m_fields.count());
    QStringList paged;
    for (int i = 0; i < m_fields.count(); ++i) {
        const QString &name = m_fields.names().at(i);
        if (m_lazy[i] || i == m_autoKey)
            continue;
        m_paged[i] = true;
        paged << quoted(name);
    }
    m_pageColumns = paged.join(QStringLiteral(", "));
}

void TableDataset::readRows()
{
    m_rows.clear();
    // The per-row cache is dropped with the rows, since its rowid may no longer be among them.
    m_lazyCache = LazyCache();
    QVariantList values = m_filterValues;
    QStringList conditions;
    if (!m_filter.isEmpty())
        conditions << QLatin1Char('(') + m_filter + QLatin1Char(')');
    if (m_master) {
        // The link is null when the master is closed, has no current row or has a null link field,
        // and the detail then holds no rows.
        const QVariant link = (m_master->isOpen() && m_master->m_current >= 0) ? m_master->value(m_masterField) : QVariant();
        if (link.isNull())
            return;  // no master row: no detail rows
        // Uses the column's stored spelling, found without regard to case.
        conditions << quoted(m_fields.names().at(m_fields.indexOf(m_detailField))) + QStringLiteral(" = ?");
        values << link;
    }
    // Only which rows there are, in their order: their fields come per page.
    QString sql = QStringLiteral("select rowid from %1").arg(quoted(m_table));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    QStringList order;
    for (const QString &k : m_keyFields)
        order << quoted(m_fields.names().at(m_fields.indexOf(k)));
    // rowid comes last, so rows with equal keys keep a fixed order. With no key fields the rows
    // are in rowid order.
    order << QStringLiteral("rowid");
    sql += QStringLiteral(" order by ") + order.join(QStringLiteral(", "));

    Db::Query q(sql);
    for (const QVariant &v : values)
        q.bind(v);
    q.exec();
    const int n = m_fields.count();
    // With nothing to page, each row counts as read, so columnValue never calls readPage.
    const bool paged = !m_pageColumns.isEmpty();
    while (q.next()) {
        Row row;
        row.rowid = q.value(0).toLongLong();
        row.values.resize(n);
        // The integer key equals the rowid, so it is known without reading a page.
        if (m_autoKey >= 0)
            row.values[m_autoKey] = QVariant(row.rowid);
        row.paged = !paged;
        m_rows.append(std::move(row));
    }
}

void TableDataset::readPage(int row) const
{
    // The page of rows around `row` whose paged fields are still unread, in
    // one statement. Only the cache of stored values fills: the rows, their
    // order and the current row stay as they are.
    constexpr int PageRows = 128;
    // readPage is called from const readers, so the row cache is written through a cast.
    auto &rows = const_cast<QVector<Row> &>(m_rows);
    // Pages are fixed blocks of 128 rows counted from the start: row 300 reads rows 256 to 383, or
    // up to the last row.
    const int first = row / PageRows * PageRows;
    const int last = qMin(int(rows.size()), first + PageRows);
    QHash<qint64, int> wanted;
    for (int r = first; r < last; ++r)
        if (!rows[r].paged && rows[r].rowid != 0)
            wanted.insert(rows[r].rowid, r);
    if (!wanted.isEmpty()) {
        QStringList marks(wanted.size(), QStringLiteral("?"));
        Db::Query q(QStringLiteral("select rowid, %1 from %2 where rowid in (%3)")
                        .arg(m_pageColumns, quoted(m_table), marks.join(QLatin1Char(','))));
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            q.bind(it.key());
        q.exec();
        QVector<int> columns;
        for (int i = 0; i < m_paged.size(); ++i)
            if (m_paged[i])
                columns << i;
        while (q.next()) {
            // Maps each returned rowid back to its row index. The select lists the columns in
            // m_paged order, so result value i+1 is the i-th paged field.
            const int r = wanted.value(q.value(0).toLongLong(), -1);
            if (r < 0)
                continue;
            for (int i = 0; i < columns.size(); ++i)
                rows[r].values[columns[i]] = q.value(i + 1);
        }
    }
    // A row deleted meanwhile keeps nulls.
    for (int r = first; r < last; ++r)
        rows[r].paged = true;
}

const QVector<QVariant> &TableDataset::lazyValues(qint64 rowid) const
{
    // Only one row's lazy values are cached, and reading another rowid replaces them. rowid 0
    // never hits the cache.
    if (m_lazyCache.rowid == rowid && rowid != 0)
        return m_lazyCache.values;
    m_lazyCache = LazyCache();
    m_lazyCache.values.resize(m_fields.count());
    QStringList columns;
    QVector<int> read;
    for (int i = 0; i < m_fields.count(); ++i) {
        if (m_lazy[i]) {
            columns << quoted(m_fields.names().at(i));
            read << i;
        }
    }
    // For rowid 0, or when no field is lazy, nulls come back without a query and the cache keeps
    // rowid 0.
    if (rowid == 0 || read.isEmpty())
        return m_lazyCache.values;
    Db::Query q(QStringLiteral("select %1 from %2 where rowid = ?").arg(columns.join(QStringLiteral(", ")), quoted(m_table)),
                {rowid});
    q.exec();
    // A row deleted meanwhile reads as null.
    if (q.next())
        for (int i = 0; i < read.size(); ++i)
            m_lazyCache.values[read[i]] = q.value(i);
    m_lazyCache.rowid = rowid;
    return m_lazyCache.values;
}

void TableDataset::takeLazyValues(Row &row) const
{
    // Once a row owns its lazy values, they live in row.values, and columnValue reads them from
    // there.
    if (row.ownLazy)
        return;
    if (m_lazy.contains(true)) {
        const QVector<QVariant> &lazy = lazyValues(row.rowid);
        for (int i = 0; i < m_lazy.size(); ++i)
            if (m_lazy[i])
                row.values[i] = lazy[i];
    }
    row.ownLazy = true;
}

QVariant TableDataset::columnValue(int row, int column) const
{
    const Row &r = m_rows[row];
    // The checks run in order: a lazy field the row does not own comes from the per-row cache, an
    // unread paged field loads its page, and anything else is the value held in the row.
    if (m_lazy[column] && !r.ownLazy)
        return lazyValues(r.rowid)[column];
    if (!r.paged && m_paged[column]) {
        readPage(row);
        return m_rows[row].values[column];
    }
    return r.values[column];
}

void TableDataset::open()
{
    if (isOpen())
        return;
    loadColumns();
    readRows();
    m_modified = false;
    m_state = State::Browse;
    // An empty result leaves no current row (-1) with eof set; otherwise the first row is current.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    emit stateChanged(m_state);
    // Tells the views and makes every detail read its rows again for the first row.
    rowsChangedNotify();
    run(afterOpen);
}

void TableDataset::close()
{
    if (!isOpen())
        return;
    m_rows.clear();
    m_lazyCache = LazyCache();
    m_current = -1;
    m_bof = m_eof = true;
    m_modified = false;
    setState(State::Inactive);
    rowsChangedNotify();
}

void TableDataset::refresh()
{
    requireOpen();
    checkBrowseMode();
    // Keeps the current row by its rowid. If that row is gone, the same position, clamped to the
    // row count, becomes current.
    reread(m_current >= 0 ? m_rows[m_current].rowid : 0, m_current);
    run(afterRefresh);
}

void TableDataset::reread(qint64 keepRowid, int fallbackRow)
{
    readRows();
    int row = indexOfRowid(keepRowid);
    // With 3 rows left and a fallback of 4, qBound gives row 2, the last row.
    if (row < 0 && !m_rows.isEmpty())
        row = qBound(0, fallbackRow, int(m_rows.size()) - 1);
    m_current = row;
    m_bof = m_rows.isEmpty() || row == 0;
    m_eof = m_rows.isEmpty();
    rowsChangedNotify();
}

int TableDataset::indexOfRowid(qint64 rowid) const
{
    // rowid 0 never matches, so an unstored row is never found and the caller's fallback applies.
    for (int i = 0; i < m_rows.size() && rowid != 0; ++i)
        if (m_rows[i].rowid == rowid)
            return i;
    return -1;
}

void TableDataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void TableDataset::rowsChangedNotify()
{
    emit rowsReset();
    emit currentChanged(m_current);
    followDetails();
}

void TableDataset::followDetails()
{
    // Iterates over a copy, so a detail that changes its master during the loop does not disturb
    // it. Destroyed details read as null and are skipped.
    const auto details = m_details;
    for (const QPointer<TableDataset> &d : details)
        if (d)
            d->followMaster();
}

void TableDataset::setCurrent(int row, bool bof, bool eof)
{
    // Details read their rows again only when the current row really changes.
    const bool moved = row != m_current;
    m_current = row;
    m_bof = bof;
    m_eof = eof;
    if (moved) {
        emit currentChanged(row);
        followDetails();
    }
}

void TableDataset::followMaster()
{
    if (!isOpen())
        return;
    // A pending edit of this detail is stored or dropped before its rows are replaced.
    checkBrowseMode();
    readRows();
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    rowsChangedNotify();
}

// --- rows and the current row -----------------------------------------------

int TableDataset::recordCount() const
{
    // During an insert the unstored new row is in m_rows but is not counted.
    return int(m_rows.size()) - (m_state == State::Insert ? 1 : 0);
}

int TableDataset::recNo() const
{
    // Counts from 1, and gives -1 with no current row or during an insert.
    if (m_current < 0 || m_state == State::Insert)
        return -1;
    return m_current + 1;
}

void TableDataset::first()
{
    requireOpen();
    checkBrowseMode();
    // The pending edit is stored or dropped before beforeScroll, so the handlers see the dataset
    // in browse state.
    run(beforeScroll);
    setCurrent(m_rows.isEmpty() ? -1 : 0, true, m_rows.isEmpty());
    run(afterScroll);
}

void TableDataset::last()
{
    requireOpen();
    checkBrowseMode();
    run(beforeScroll);
    // On an empty dataset this sets the current row to -1 with both bof and eof set.
    setCurrent(int(m_rows.size()) - 1, m_rows.isEmpty(), true);
    run(afterScroll);
}

void TableDataset::next()
{
    requireOpen();
    checkBrowseMode();
    run(beforeScroll);
    // At the last row, next only sets eof: beforeScroll has run but afterScroll does not.
    if (m_current + 1 >= m_rows.size()) {
        m_eof = true;
        return;
    }
    setCurrent(m_current + 1, false, false);
    run(afterScroll);
}

void TableDataset::prior()
{
    requireOpen();
    checkBrowseMode();
    run(beforeScroll);
    // At the first row, prior only sets bof, without afterScroll.
    if (m_current <= 0) {
        m_bof = true;
        return;
    }
    setCurrent(m_current - 1, false, false);
    run(afterScroll);
}

void TableDataset::moveTo(int row)
{
    requireOpen();
    // row counts from 0, and the message shows it counting from 1.
    if (row < 0 || row >= m_rows.size())
        throw Error(QStringLiteral("Row %1 is outside %2").arg(row + 1).arg(owner()));
    if (row == m_current)
        return;
    // Storing a pending edit or a BeforeScroll handler may read the rows
    // again: find the chosen row anew afterwards.
    const qint64 target = m_rows[row].rowid;
    checkBrowseMode();
    run(beforeScroll);
    row = indexOfRowid(target);
    if (row < 0 || row == m_current)
        return;
    setCurrent(row, false, false);
    run(afterScroll);
}

bool TableDataset::findKey(const QVariantList &values)
{
    // The values match a leading part of the key fields: two values search the first two key
    // fields.
    if (values.size() > m_keyFields.size())
        throw Error(QStringLiteral("More key values than key fields for %1").arg(owner()));
    return locate(m_keyFields.mid(0, values.size()), values);
}

bool TableDataset::locate(const QStringList &fields, const QVariantList &values)
{
    requireOpen();
    if (fields.size() != values.size())
        throw Error(QStringLiteral("Each searched field of %1 needs one value").arg(owner()));
    QList<int> columns;
    for (const QString &f : fields)
        columns << m_fields.require(f, owner());
    checkBrowseMode();
    run(beforeScroll);
    // Scans the rows in their stored order, possibly reading pages, and the first match becomes
    // current. Without a match the current row stays and afterScroll does not run.
    for (int r = 0; r < m_rows.size(); ++r) {
        bool match = true;
        for (int i = 0; i < columns.size() && match; ++i)
            match = sameValue(columnValue(r, columns[i]), values[i]);
        if (match) {
            setCurrent(r, false, false);
            run(afterScroll);
            return true;
        }
    }
    return false;
}

// --- fields -----------------------------------------------------------------

QStringList TableDataset::fieldNames() const
{
    QStringList names = m_fields.names();
    // Lookups follow the columns in the order they were added.
    for (const Lookup &l : m_lookups)
        names << l.name;
    return names;
}

const TableDataset::Lookup *TableDataset::findLookup(const QString &name) const
{
    for (const Lookup &l : m_lookups)
        if (l.name.compare(name, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

bool TableDataset::hasField(const QString &name) const
{
    return m_fields.indexOf(name) >= 0 || findLookup(name);
}

bool TableDataset::isLookup(const QString &name) const
{
    return findLookup(name) != nullptr;
}

QVariant TableDataset::lookupValue(const Lookup &lookup, int row) const
{
    // Without a source, or while the source is closed, the value is null.
    if (!lookup.source || !lookup.source->isOpen())
        return QVariant();
    const QVariant key = columnValue(row, m_fields.indexOf(lookup.keyField));
    const TableDataset &src = *lookup.source;
    const int keyColumn = src.m_fields.require(lookup.sourceKey, src.owner());
    const int valueColumn = lookup.valueOf ? -1 : src.m_fields.require(lookup.sourceField, src.owner());
    // Searches the source rows in order, and the first equal key wins. Computed lookups have size
    // 0, so only field lookups cut text: size 3 turns "Draft" into "Dra".
    for (int r = 0; r < src.m_rows.size(); ++r) {
        if (sameValue(src.columnValue(r, keyColumn), key)) {
            QVariant v = lookup.valueOf ? lookup.valueOf(src, r) : src.columnValue(r, valueColumn);
            if (lookup.size > 0 && !v.isNull())
                v = v.toString().left(lookup.size);
            return v;
        }
    }
    return QVariant();
}

QVariant TableDataset::valueAt(int row, const QString &field) const
{
    if (const Lookup *l = findLookup(field))
        return (row >= 0 && row < m_rows.size()) ? lookupValue(*l, row) : QVariant();
    // Before the first open the columns are unknown, so any name that is not a lookup gives null
    // instead of throwing.
    if (!isOpen() && m_fields.count() == 0)
        return QVariant();
    const int column = m_fields.require(field, owner());
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    return columnValue(row, column);
}

QVariant TableDataset::value(const QString &field) const
{
    return valueAt(m_current, field);
}

void TableDataset::setValue(const QString &field, const QVariant &value)
{
    requireOpen();
    if (findLookup(field))
        throw Error(QStringLiteral("The looked-up field '%1' cannot be changed").arg(field));
    const int column = m_fields.require(field, owner());
    // Lookup fields and unknown names throw before the edit state is even checked.
    if (!isEditing() || m_current < 0)
        throw Error(QStringLiteral("The dataset on %1 is not in edit or insert mode").arg(owner()));
    Row &row = m_rows[m_current];
    row.values[column] = value;
    // post writes only the assigned fields. Assigning a field its current value still counts.
    row.assigned[column] = true;
    m_modified = true;
    emit rowChanged(m_current);
}

// --- editing ----------------------------------------------------------------

QVariant TableDataset::keyOf(const Row &row) const
{
    // With an integer primary key the key is that column; otherwise it is the rowid.
    return m_autoKey >= 0 ? row.values[m_autoKey] : QVariant(row.rowid);
}

void TableDataset::edit()
{
    requireOpen();
    if (isEditing())
        return;
    // Editing an empty dataset starts an insert instead.
    if (m_rows.isEmpty()) {
        insert();
        return;
    }
    // The page and the lazy values are read before the copy into original, so original holds read
    // values and not the nulls of unread fields.
    if (!m_rows[m_current].paged)
        readPage(m_current);
    Row &row = m_rows[m_current];
    // From now on the row owns its lazy values, so changes to those fields stay in the row.
    takeLazyValues(row);
    row.original = row.values;
    row.assigned.fill(false, m_fields.count());
    m_modified = false;
    setState(State::Edit);
}

void TableDataset::insert()
{
    requireOpen();
    checkBrowseMode();
    run(beforeScroll);
    // Remembered so that cancel can return to this row.
    m_beforeInsert = m_current;
    // The new row goes before the current one, or to position 0 when there is no current row.
    insertAt(m_current < 0 ? 0 : m_current);
}

void TableDataset::append()
{
    requireOpen();
    checkBrowseMode();
    run(beforeScroll);
    m_beforeInsert = m_current;
    insertAt(int(m_rows.size()));
}

void TableDataset::insertAt(int position)
{
    Row row;
    const int n = m_fields.count();
    row.values.resize(n);
    row.original.resize(n);
    row.assigned.fill(false, n);
    row.ownLazy = true;  // a new row's texts are its own from the start
    row.paged = true;
    // In a detail the new row gets the master's link value, marked assigned so that post writes
    // it.
    if (m_master) {
        const int link = m_fields.indexOf(m_detailField);
        row.values[link] = m_master->value(m_masterField);
        row.assigned[link] = true;
    }
    m_rows.insert(position, row);
    m_current = position;
    m_bof = m_eof = false;
    m_modified = false;
    setState(State::Insert);
    rowsChangedNotify();  // the details of a row not stored yet hold nothing
    run(afterInsert);
    run(afterScroll);
}

QVariant TableDataset::post()
{
    requireOpen();
    // Outside editing nothing is written: the result is the current row's key, or null when there
    // is no current row.
    if (!isEditing())
        return m_current >= 0 ? keyOf(m_rows[m_current]) : QVariant();
    run(beforePost);
    if (!isEditing())  // the handler cancelled the edit
        return QVariant();

    const Row &row = m_rows[m_current];
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_fields.count(); ++i) {
        // An insert leaves out the integer key so SQLite assigns it. An edit writes the key when
        // it was assigned.
        if (!row.assigned[i] || (m_state == State::Insert && i == m_autoKey))
            continue;
        columns << quoted(m_fields.names().at(i));
        values << row.values[i];
    }
    qint64 rowid = row.rowid;
    if (m_state == State::Insert) {
        QString sql;
        // With no field assigned, the table's defaults fill the new row.
        if (columns.isEmpty()) {
            sql = QStringLiteral("insert into %1 default values").arg(quoted(m_table));
        } else {
            sql = QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(quoted(m_table), columns.join(QStringLiteral(", ")),
                           QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        }
        Db::Query q(sql);
        for (const QVariant &v : values)
            q.bind(v);
        q.exec();
        // The new rowid is used to find the row again after rereading.
        rowid = q.lastInsertId().toLongLong();
    } else if (!columns.isEmpty()) {
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral(" = ?");
        Db::Query q(
            QStringLiteral("update %1 set %2 where rowid = ?").arg(quoted(m_table), sets.join(QStringLiteral(", "))));
        for (const QVariant &v : values)
            q.bind(v);
        q.bind(rowid);
        q.exec();
        // No changed row means it was deleted meanwhile. The throw comes before setState, so the
        // dataset stays in Edit.
        if (q.rowsAffected() == 0)
            throw Error(QStringLiteral("The row to store no longer exists in %1").arg(owner()));
    }
    m_modified = false;
    setState(State::Browse);
    // Rereading applies the filter and the order again, so the stored row may move or vanish, and
    // the old position is then the fallback.
    reread(rowid, m_current);
    // A row that no longer matches the filter is not shown; for an
    // auto-increment key the rowid is the key.
    const QVariant key = (m_current >= 0 && m_rows[m_current].rowid == rowid) ? keyOf(m_rows[m_current]) : QVariant(rowid);
    run(afterPost);
    return key;
}

void TableDataset::cancel()
{
    requireOpen();
    // Cancelling an edit restores the original values and clears the assigned flags, and the row
    // keeps its place.
    if (m_state == State::Edit) {
        Row &row = m_rows[m_current];
        row.values = row.original;
        row.assigned.fill(false);
        // Unchanged again: its long texts are read from the table as before.
        for (int i = 0; i < m_lazy.size(); ++i)
            if (m_lazy[i])
                row.values[i] = QVariant();
        // With ownLazy false, columnValue reads the lazy fields from the table again.
        row.ownLazy = false;
        m_modified = false;
        setState(State::Browse);
        emit rowChanged(m_current);
        return;
    }
    if (m_state != State::Insert)
        return;
    // beforeScroll runs before the new row is removed, and a handler may post it.
    run(beforeScroll);
    if (m_state != State::Insert)
        return;  // the handler stored the new row itself: it stays
    m_rows.removeAt(m_current);
    m_modified = false;
    setState(State::Browse);
    // Back to the row that was current when the insert began (inserting
    // before it or appending after it leaves it at its old position).
    m_current = std::min(m_beforeInsert, int(m_rows.size()) - 1);
    // If no row was current before the insert (-1), the first row becomes current, if there is
    // one.
    if (m_current < 0 && !m_rows.isEmpty())
        m_current = 0;
    m_bof = m_rows.isEmpty() || m_current == 0;
    m_eof = m_rows.isEmpty();
    rowsChangedNotify();
    run(afterScroll);
}

void TableDataset::remove()
{
    requireOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty())
        throw Error(QStringLiteral("There is no row to delete in %1").arg(owner()));
    // Both handlers run before the row is deleted. The delete reaches the database at once.
    run(beforeDelete);
    run(beforeScroll);
    if (m_state == State::Edit) {  // the row goes: its pending changes with it
        Row &row = m_rows[m_current];
        row.values = row.original;
        row.assigned.fill(false);
    }
    Db::Query(QStringLiteral("delete from %1 where rowid = ?").arg(quoted(m_table)), {m_rows[m_current].rowid}).exec();
    // Decided before the removal, while m_current still points at the deleted row.
    const bool wasLast = m_current == m_rows.size() - 1;
    m_rows.removeAt(m_current);
    m_modified = false;
    setState(State::Browse);
    // After the last row is removed the new last row becomes current; otherwise the following row
    // moves into the same index.
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    // Deleting the last row leaves eof set, so that a loop of "next or
    // delete" examines every row once.
    m_eof = m_rows.isEmpty() || wasLast;
    m_bof = m_rows.isEmpty();
    rowsChangedNotify();
    run(afterDelete);
    run(afterScroll);
}

void TableDataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    // A modified edit or insert is stored, which may throw, and an unmodified one is cancelled, so
    // an untouched new row is dropped.
    if (m_modified)
        post();
    else
        cancel();
}

// Returns a reference, so HandlerGuard can move a handler out and attach it again.
TableDataset::Handler &TableDataset::handler(Event event)
{
    switch (event) {
    case Event::BeforeScroll:
        return beforeScroll;
    case Event::AfterScroll:
        return afterScroll;
    case Event::BeforePost:
        return beforePost;
    case Event::AfterPost:
        return afterPost;
    case Event::AfterOpen:
        return afterOpen;
    case Event::AfterRefresh:
        return afterRefresh;
    case Event::AfterInsert:
        return afterInsert;
    case Event::BeforeDelete:
        return beforeDelete;
    case Event::AfterDelete:
        return afterDelete;
    }
    Q_UNREACHABLE();
}
}
