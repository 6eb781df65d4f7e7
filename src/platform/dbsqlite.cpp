// The native SQLite reader: a statement stepped by hand, values converted only when asked.
#include <QDateTime>
#include <QSqlField>

#include "platform/dbnative.h"
#include "platform/sqlitefunctions.h"

namespace dbnative {
// The types Qt's SQLite driver gives the fields, from their declared types.
QMetaType sqliteFieldType(const char* declared, int storage) {
    // A declared type decides when the column has one. It is lowered and compared whole, except
    // for the "numeric" prefix, so "NUMERIC(10,2)" gives Double while "bigint" or "varchar(20)"
    // falls through to QString.
    if (declared && *declared) {
        const QString t = QString::fromUtf8(declared).toLower();
        if (t == QLatin1String("integer") || t == QLatin1String("int")) return QMetaType(QMetaType::Int);
        if (t == QLatin1String("double") || t == QLatin1String("float") || t == QLatin1String("real") ||
            t.startsWith(QLatin1String("numeric")))
            return QMetaType(QMetaType::Double);
        if (t == QLatin1String("blob")) return QMetaType(QMetaType::QByteArray);
        if (t == QLatin1String("boolean") || t == QLatin1String("bool")) return QMetaType(QMetaType::Bool);
        return QMetaType(QMetaType::QString);
    }
    // Without a declared type, as with an expression column, the first row's storage class
    // decides. Storage -1 (passed when there are no rows) and SQLITE_NULL both give an invalid
    // QMetaType.
    switch (storage) {
        case SQLITE_INTEGER:
            return QMetaType(QMetaType::Int);
        case SQLITE_FLOAT:
            return QMetaType(QMetaType::Double);
        case SQLITE_BLOB:
            return QMetaType(QMetaType::QByteArray);
        case SQLITE_TEXT:
            return QMetaType(QMetaType::QString);
        default:
            return QMetaType();
    }
}

// The message is the connection's latest one, so callers build the error before they finalize the
// statement. The number is the SQLite result code as text.
QSqlError sqliteError(sqlite3* h, const char* what, QSqlError::ErrorType type, int code) {
    return QSqlError(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(h)), type,
                     QString::number(code));
}

// A SQLite statement stepped by hand; values are converted as Qt's driver does, and only when asked.
class SqliteReader : public RowReader {
  public:
    // The reader registers itself in the connection's open set, so a connection closing first can
    // finalize it. The shared pointer keeps the Native alive as long as the reader.
    SqliteReader(std::shared_ptr<DbConnection::Native> native, sqlite3_stmt* st)
        : native_(std::move(native)), st_(st), h_(native_->sqlite) {
        native_->open.insert(this);
    }
    ~SqliteReader() override { finalize(); }
    // Finalizing twice does nothing because st_ is cleared. The destructor, running after
    // finalizeOpenStatements, therefore leaves the set and handle alone.
    void finalize() {
        if (!st_) return;
        sqlite3_finalize(st_);
        st_ = nullptr;
        native_->open.erase(this);
    }
    sqlite3_stmt* statement() const { return st_; }

    // Once the statement is done or has failed, it is finalized, so every later call returns false
    // at once.
    bool next() override {
        if (!st_) return false;
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) {
            finalize();
            return false;
        }
        // For SQLITE_ERROR and SQLITE_CONSTRAINT, the reported number is what sqlite3_reset
        // returns. Any other failing code is reported as the step gave it.
        const int code = rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT ? sqlite3_reset(st_) : rc;
        const QSqlError e = sqliteError(h_, "Unable to fetch row", QSqlError::ConnectionError, code);
        finalize();
        throw explained(dbError(e), Engine::Sqlite);
    }

    QVariant value(int i) override {
        // The value follows the current row's storage class, not the field type in the record. An
        // INTEGER reads as qlonglong even where the field says Int, and NULL reads as a null
        // QString variant.
        if (!st_ || i < 0 || i >= sqlite3_column_count(st_)) return {};
        switch (sqlite3_column_type(st_, i)) {
            case SQLITE_BLOB:
                return QByteArray(static_cast<const char*>(sqlite3_column_blob(st_, i)),
                                  sqlite3_column_bytes(st_, i));
            case SQLITE_INTEGER:
                return qlonglong(sqlite3_column_int64(st_, i));
            case SQLITE_FLOAT:
                return sqlite3_column_double(st_, i);
            case SQLITE_NULL:
                return QVariant(QMetaType::fromType<QString>());
            default:
                return textOf(i);
        }
    }

    QString text(int i) override {
        if (!st_ || i < 0 || i >= sqlite3_column_count(st_)) return {};
        switch (sqlite3_column_type(st_, i)) {
            case SQLITE_TEXT:
                return textOf(i);
            case SQLITE_NULL:
                return {};
            default:
                return fieldText(value(i));
        }
    }

  private:
    // Column text is taken before column bytes, so the byte count is that of the UTF-8 form just
    // produced.
    QString textOf(int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(st_, i));
    }

    std::shared_ptr<DbConnection::Native> native_;
    sqlite3_stmt* st_;
    sqlite3* h_;
};

// finalize erases the reader from the set, so the loop takes begin() afresh each time instead of
// walking iterators that the erase would invalidate.
void finalizeOpenStatements(DbConnection::Native& native) {
    while (!native.open.empty()) (*native.open.begin())->finalize();
}
}  // namespace dbnative

using namespace dbnative;

namespace {
// Binds the statement's values in order: text as text, whole numbers as integers, other numbers as
// reals, NULL as NULL. Anything else goes as its text.
int bindValues(sqlite3_stmt* st, const QVariantList& values) {
    // SQLite numbers placeholders from 1. The first bind that fails stops the loop, and its code
    // is returned.
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant& v = values[i];
        int rc;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else {
            switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                case QMetaType::Bool:
                    // Bool binds as 0 or 1, and UInt widens through toLongLong.
                    rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
                    break;
                case QMetaType::Double:
                    rc = sqlite3_bind_double(st, i + 1, v.toDouble());
                    break;
                default: {
                    const QString t = fieldText(v);
                    // The length is in bytes of UTF-16. SQLITE_TRANSIENT makes SQLite copy the
                    // text, since t dies at the end of this block.
                    rc = sqlite3_bind_text16(st, i + 1, t.utf16(), int(t.size() * sizeof(QChar)),
                                             SQLITE_TRANSIENT);
                }
            }
        }
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}
}  // namespace

Recordset DbConnection::querySqlite(const Sql& statement) {
    const QString sql = sqliteDialect(statement.text());
    sqlite3* h = native_->sqlite;
    sqlite3_stmt* st = nullptr;
    const void* tail = nullptr;
    // The length counts the terminating NUL, as (size + 1) * 2 bytes. tail is set to whatever
    // follows the first statement.
    const int rc =
        sqlite3_prepare16_v2(h, sql.constData(), int((sql.size() + 1) * sizeof(QChar)), &st, &tail);
    if (rc != SQLITE_OK) {
        const QSqlError e = sqliteError(h, "Unable to execute statement", QSqlError::StatementError, rc);
        sqlite3_finalize(st);
        throw explained(dbError(e), Engine::Sqlite);
    }
    // Only whitespace may follow the first statement. "SELECT 1;" passes because prepare consumes
    // the semicolon, while "SELECT 1; SELECT 2" is refused as SQLITE_MISUSE.
    if (tail && !QString(static_cast<const QChar*>(tail)).trimmed().isEmpty()) {
        const QSqlError e = sqliteError(h, "Unable to execute multiple statements at a time",
                                        QSqlError::StatementError, SQLITE_MISUSE);
        sqlite3_finalize(st);
        throw dbError(e);
    }
    if (const int bound = bindValues(st, statement.values()); bound != SQLITE_OK) {
        const QSqlError e = sqliteError(h, "Unable to bind parameters", QSqlError::StatementError, bound);
        sqlite3_finalize(st);
        throw dbError(e);
    }
    // Names and declared types are known before the first step; the step may finish the statement.
    struct Column {
        QString name, table;
        QByteArray declared;
    };
    // Columns are read before the first step, because a step that finishes the statement finalizes
    // it and leaves nothing to ask.
    std::vector<Column> cols(size_t(sqlite3_column_count(st)));
    for (int i = 0; i < int(cols.size()); ++i) {
        const char* table = sqlite3_column_table_name(st, i);
        const char* declared = sqlite3_column_decltype(st, i);
        cols[size_t(i)] = {QString::fromUtf8(sqlite3_column_name(st, i)).remove('"'),
                           QString::fromUtf8(table ? table : "").remove('"'),
                           QByteArray(declared ? declared : "")};
    }
    auto reader = std::make_unique<SqliteReader>(native_, st);
    // The first row is stepped here so that its storage classes can type the fields that have no
    // declared type.
    const bool hasRow = reader->next();
    QSqlRecord rec;
    for (int i = 0; i < int(cols.size()); ++i) {
        // With no row the reader has already finalized, so statement() is null. Storage is then
        // -1, and the column type is never asked of a null statement.
        const int storage = hasRow ? sqlite3_column_type(reader->statement(), i) : -1;
        rec.append(QSqlField(cols[size_t(i)].name,
                             sqliteFieldType(cols[size_t(i)].declared.constData(), storage),
                             cols[size_t(i)].table));
    }
    return Recordset(std::move(reader), std::move(rec), hasRow);
}
