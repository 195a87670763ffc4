#pragma once

// A table of the embedded database held as rows in memory, with a current row,
// an edit buffer and the handlers the windows attach to it.
//
//   Data::TableDataset posts(QStringLiteral("articles"));
//   posts.setKeyFields(QStringLiteral("Article_id;Blog_id"));     // row order
//   posts.setFilter(QStringLiteral("Status = ? and Blog_id = ?"), {QStringLiteral("N"), blogId});
//   posts.afterScroll = [this](Data::TableDataset &ds) { showPost(ds.text("Body")); };
//   posts.open();                        // AfterOpen runs, AfterScroll does not
//   posts.next();                        // BeforeScroll, move, AfterScroll
//   posts.edit();  posts.setValue("Title", title);  posts.post();
//   posts.append(); posts.setValue("Blog_id", blogId); const QVariant id = posts.post();
//
//   Data::TableDataset tags(QStringLiteral("tags"));
//   tags.setKeyFields(QStringLiteral("post_id"));
//   tags.setMaster(&posts, QStringLiteral("Article_id"), QStringLiteral("post_id"));
//
//   posts.setLazyFields(QStringLiteral("Body;Source"));        // read per row, when asked for
//
//   Data::TableDataset queue(QStringLiteral("articles"));
//   queue.addLookup(QStringLiteral("BlogTitle"), &blogs, QStringLiteral("Blog_id"),
//                   QStringLiteral("Blog_id"), QStringLiteral("BlogTitle"), 30);
//
// Rules:
// - open() reads every matching row (filter, master link) in key order, then
//   rowid order; refresh() reads again and keeps the current row. It reads
//   only which rows there are, in their order; their fields are read for a
//   page of neighbouring rows when one of its values is first asked for (a
//   row deleted meanwhile reads as null), so opening a long list costs its
//   row count, and the rest costs what is shown.
// - Lazy fields (long texts such as a post's body) are not read with the
//   rows: the dataset reads them for one row when that row's value is asked
//   for, and keeps them for that row only (the current row, as a rule) until
//   another row's are asked for or the rows are read again. A row in edit or
//   insert mode holds its own. So the rows cost what the grids show, however
//   long the texts stored with them.
// - Filter and master link take effect at the next open() or refresh().
// - The filter condition is SQL written by the program; values typed by users
//   go into `values` and reach the statement as bound parameters only.
// - A detail dataset reads its rows again whenever the master's current row
//   changes or the master is read again; it runs no handler while doing so.
//   A row inserted into a detail gets the master's value in its link field.
// - Moving away from a row in edit or insert mode posts it first when a field
//   was set, and cancels it otherwise. Then BeforeScroll runs; a handler that
//   throws stops the move.
// - post() writes only the fields that were set (so column defaults apply to a
//   new row and an auto-increment key is never written on insert), reads the
//   rows again and keeps the stored row current. It returns the row's key
//   (the auto-increment value for a new row).
// - Handlers run in this order: insert/append: BeforeScroll, AfterInsert,
//   AfterScroll; post: BeforePost, AfterPost; remove: BeforeDelete,
//   BeforeScroll, AfterDelete, AfterScroll; cancel of an insert: BeforeScroll,
//   AfterScroll (a BeforeScroll handler that stores the new row keeps it, and
//   the cancel ends there). A move that cannot go further (next() on the last row) runs
//   BeforeScroll only.
// - A dataset belongs to the thread that uses it (it runs its statements on
//   that thread's connection).
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

#include "FieldNames.h"

namespace Data {

enum class State { Inactive, Browse, Edit, Insert };

enum class Event {
    BeforeScroll,
    AfterScroll,
    BeforePost,
    AfterPost,
    AfterOpen,
    AfterRefresh,
    AfterInsert,
    BeforeDelete,
    AfterDelete,
};

class TableDataset : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(TableDataset &)>;

    explicit TableDataset(const QString &table = QString(), QObject *parent = nullptr);
    ~TableDataset() override;

    // --- settings ---
    void setTable(const QString &table);
    QString table() const { return m_table; }
    // Field names separated by ';', e.g. "Blog_id;PublishOn".
    void setKeyFields(const QString &fields);
    QStringList keyFields() const { return m_keyFields; }
    void setFilter(const QString &condition, const QVariantList &values = {});
    void clearFilter() { setFilter(QString()); }
    QString filter() const { return m_filter; }
    // This dataset holds the rows whose detailField equals masterField of the
    // master's current row (none while the master has no current row).
    void setMaster(TableDataset *master, const QString &masterField, const QString &detailField);
    TableDataset *master() const { return m_master; }
    // A read-only field `name` taken from `source`: the value of sourceField in
    // the source row whose sourceKey equals this row's keyField. `size` > 0
    // cuts the text to that many characters.
    void addLookup(const QString &name, TableDataset *source, const QString &keyField, const QString &sourceKey,
                   const QString &sourceField, int size = 0);
    // The same with a value that valueOf gives for the source row found
    // (source, its row index), for a value no single column holds.
    using LookupValue = std::function<QVariant(const TableDataset &source, int sourceRow)>;
    void addLookup(const QString &name, TableDataset *source, const QString &keyField, const QString &sourceKey,
                   LookupValue valueOf);
    // Field names separated by ';' that are read per row when asked for
    // (see the rules above). Takes effect at the next open().
    void setLazyFields(const QString &fields);
    QStringList lazyFields() const { return m_lazyNames; }

    // --- open / close ---
    void open();
    void close();  // drops a pending edit
    void refresh();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // True when a field was set since edit()/insert().
    bool isModified() const { return m_modified; }

    // --- rows and the current row ---
    // Stored rows (a row being inserted is not counted).
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // Index of the current row in rowCount() terms, -1 when there is none.
    int currentRow() const { return m_current; }
    // 1-based position of the current row; -1 with no current row or while inserting.
    int recNo() const;
    // Rows shown, including a row being inserted.
    int rowCount() const { return int(m_rows.size()); }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    // Makes `row` current (0-based); nothing happens when it already is.
    void moveTo(int row);
    // Finds the first row whose key fields (in key order, the first
    // values.size() of them) equal the values. BeforeScroll runs first; the
    // current row stays when nothing matches.
    bool findKey(const QVariantList &values);
    bool locate(const QStringList &fields, const QVariantList &values);

    // --- fields ---
    // Table columns, then looked-up fields.
    QStringList fieldNames() const;
    bool hasField(const QString &name) const;
    bool isLookup(const QString &name) const;
    // The current row's value (null with no current row). Throws Error for an
    // unknown field.
    QVariant value(const QString &field) const;
    QString text(const QString &field) const { return value(field).toString(); }
    bool isNull(const QString &field) const { return value(field).isNull(); }
    QVariant valueAt(int row, const QString &field) const;
    // Needs edit or insert mode.
    void setValue(const QString &field, const QVariant &value);

    // --- editing ---
    // Edit mode for the current row; on an empty dataset inserts a row instead.
    void edit();
    void insert();  // a new row before the current one
    void append();  // a new row at the end
    QVariant post();
    void cancel();
    void remove();  // deletes the current row (cancels a row being inserted)
    // Posts a modified row in edit or insert mode, cancels an unmodified one.
    void checkBrowseMode();

    // --- handlers (detach with HandlerGuard) ---
    Handler beforeScroll;
    Handler afterScroll;
    Handler beforePost;
    Handler afterPost;
    Handler afterOpen;
    Handler afterRefresh;
    Handler afterInsert;
    Handler beforeDelete;
    Handler afterDelete;
    Handler &handler(Event event);

signals:
    // For bound controls: the set of rows changed (open, close, refresh, post,
    // insert, delete, cancel of an insert, the master moved).
    void rowsReset();
    // A field of `row` was set.
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged(Data::State state);

private:
    struct Row {
        qint64 rowid = 0;  // 0 for a row not yet stored
        QVector<QVariant> values;  // lazy fields only while `ownLazy`
        QVector<QVariant> original;
        QVector<bool> assigned;
        bool ownLazy = false;  // holds its lazy fields (edit or insert mode)
        bool paged = false;  // its paged fields have been read
    };
    // The lazy fields of the one stored row whose were read last.
    struct LazyCache {
        qint64 rowid = 0;  // 0: none
        QVector<QVariant> values;  // by column, only the lazy ones set
    };
    struct Lookup {
        QString name;
        QPointer<TableDataset> source;
        QString keyField;
        QString sourceKey;
        QString sourceField;
        int size = 0;
        LookupValue valueOf;  // instead of sourceField when set
    };

    void requireOpen() const;
    void run(const Handler &h);
    void loadColumns();
    void readRows();
    void reread(qint64 keepRowid, int fallbackRow);
    int indexOfRowid(qint64 rowid) const;
    void setCurrent(int row, bool bof, bool eof);
    void setState(State state);
    void rowsChangedNotify();
    void followDetails();
    void followMaster();
    void insertAt(int row);
    QVariant keyOf(const Row &row) const;
    QVariant lookupValue(const Lookup &lookup, int row) const;
    QVariant columnValue(int row, int column) const;
    const QVector<QVariant> &lazyValues(qint64 rowid) const;
    void takeLazyValues(Row &row) const;
    void readPage(int row) const;
    const Lookup *findLookup(const QString &name) const;
    QString quoted(const QString &identifier) const;
    QString owner() const;

    QString m_table;
    QStringList m_keyFields;
    QString m_filter;
    QVariantList m_filterValues;
    QPointer<TableDataset> m_master;
    QString m_masterField;
    QString m_detailField;
    QList<QPointer<TableDataset>> m_details;
    QList<Lookup> m_lookups;
    QStringList m_lazyNames;
    QVector<bool> m_lazy;  // by column
    QVector<bool> m_paged;  // by column: read per page of rows
    QString m_pageColumns;  // their select list
    mutable LazyCache m_lazyCache;

    FieldNames m_fields;
    int m_autoKey = -1;  // the integer primary key column, -1 when none
    QVector<Row> m_rows;
    int m_current = -1;
    int m_beforeInsert = -1;  // the current row when the insert began
    bool m_bof = true;
    bool m_eof = true;
    State m_state = State::Inactive;
    bool m_modified = false;
};
}
