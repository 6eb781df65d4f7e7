// The native PostgreSQL reader: rows streamed through libpq's single-row mode, the connection's
// statements run with the server's silence bounded.
#include <poll.h>
#include <sys/socket.h>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QSqlField>
#include <cerrno>
#include <climits>
#include <limits>
#include <optional>
#include <vector>

#include "platform/dbnative.h"

namespace dbnative {
// PostgreSQL type numbers (pg_type.h).
enum PgOid : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kRegproc = 24,
    kOid = 26,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kAbstime = 702,
    kReltime = 703,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

// The types Qt's PostgreSQL driver gives the fields.
QMetaType pgFieldType(Oid type) {
    switch (type) {
        case kBool:
            return QMetaType(QMetaType::Bool);
        case kInt8:
            return QMetaType(QMetaType::LongLong);
        case kInt2:
        case kInt4:
        case kOid:
        case kRegproc:
        case kXid:
        case kCid:
            return QMetaType(QMetaType::Int);
        case kNumeric:
        case kFloat4:
        case kFloat8:
            return QMetaType(QMetaType::Double);
        case kAbstime:
        case kReltime:
        case kDate:
            return QMetaType(QMetaType::QDate);
        case kTime:
        case kTimeTz:
            return QMetaType(QMetaType::QTime);
        case kTimestamp:
        case kTimestampTz:
            return QMetaType(QMetaType::QDateTime);
        case kBytea:
            return QMetaType(QMetaType::QByteArray);
        default:
            return QMetaType(QMetaType::QString);
    }
}

bool digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

QSqlError pgError(PGconn* c, PGresult* r, const char* what) {
    QString msg = QString::fromUtf8(PQerrorMessage(c));
    QString code;
    if (r) {
        code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        msg += QString::fromLatin1("(%1)").arg(code);
    }
    return QSqlError(QLatin1String("QPSQL: ") + QLatin1String(what), msg, QSqlError::StatementError, code);
}

// A failure on the native PostgreSQL route as the program reports it.
AppError pgFailure(const DbConnection::Native& n, PGresult* r, const char* what) {
    const QSqlError e = pgError(n.pg, r, what);
    if (n.silent)
        return AppError(errnum::NoReply, noReplyText(n.replyLimitSeconds) + "(" + e.text().trimmed() + ")")
            .tell(DbFault::NoReply, noReplyText(n.replyLimitSeconds));
    return explained(dbError(e), Engine::Pg);
}

// Reads and drops whatever results of the last query the connection still has.
void discardResults(PGconn* c) {
    while (PGresult* more = PQgetResult(c)) PQclear(more);
}

// A PostgreSQL result read row by row (libpq's single-row mode), a batch of rows kept at a time:
// a result of any size takes little memory. While its rows come the connection can run nothing
// else, so any other statement first takes the rest of them in (Native::settle). Values are
// converted as Qt's driver does, and only when asked. A date reads as text straight from the
// server's ISO form: no local-time conversion, no time-zone look-up.
class PgReader : public RowReader {
  public:
    static constexpr size_t kBatch = 2000;

    // `first` is the query's first result: a row of a streamed result or a whole one.
    PgReader(std::shared_ptr<DbConnection::Native> native, PGresult* first)
        : native_(std::move(native)), cols_(PQnfields(first)) {
        types_.reserve(cols_);
        for (int i = 0; i < cols_; ++i) types_.push_back(PQftype(first, i));
        lastStamp_.resize(cols_);
        const bool more = PQresultStatus(first) == PGRES_SINGLE_TUPLE;
        append(first);
        PQclear(first);
        if (more) {
            native_->pgStream = this;
            streaming_ = true;
            pull(kBatch);
        } else {
            discardResults(native_->pg);  // only the first result counts, as with Qt's driver
        }
    }
    ~PgReader() override {
        if (streaming_) endStream();
    }
    int rows() const { return rows_; }
    // The error that ended the rows, if they ended so; it is thrown when reading comes to it.
    const std::optional<AppError>& failure() const { return error_; }

    bool next() override {
        if (++row_ < rows_) return true;
        data_.clear();
        cells_.clear();
        row_ = rows_ = 0;
        if (streaming_) pull(kBatch);
        if (rows_ > 0) return true;
        if (error_) {
            const AppError e = *error_;
            error_.reset();
            throw e;
        }
        return false;
    }

    // Reads every row still to come.
    void drain() { pull(std::numeric_limits<size_t>::max()); }

    QVariant value(int i) override {
        if (!valid(i)) return {};
        const QMetaType type = pgFieldType(types_[i]);
        const Cell& cell = cellAt(i);
        if (cell.len < 0) return QVariant(type, nullptr);
        const char* val = data_.data() + cell.off;
        switch (type.id()) {
            case QMetaType::Bool:
                return QVariant(bool(val[0] == 't'));
            case QMetaType::QString:
                return QString::fromUtf8(val, cell.len);
            case QMetaType::LongLong:
                if (val[0] == '-') return QByteArray::fromRawData(val, qstrlen(val)).toLongLong();
                return QByteArray::fromRawData(val, qstrlen(val)).toULongLong();
            case QMetaType::Int:
                return atoi(val);
            case QMetaType::Double: {
                bool ok = false;
                double d = QByteArray::fromRawData(val, qstrlen(val)).toDouble(&ok);
                if (!ok) {
                    if (qstricmp(val, "NaN") == 0)
                        d = qQNaN();
                    else if (qstricmp(val, "Infinity") == 0)
                        d = qInf();
                    else if (qstricmp(val, "-Infinity") == 0)
                        d = -qInf();
                    else
                        return QVariant();
                }
                return d;
            }
            case QMetaType::QDate:
                return QVariant(QDate::fromString(QString::fromLatin1(val), Qt::ISODate));
            case QMetaType::QTime:
                return QVariant(QTime::fromString(QString::fromLatin1(val), Qt::ISODate));
            case QMetaType::QDateTime: {
                // Periods repeat from row to row: the last one converted is kept per column.
                Stamp& last = lastStamp_[i];
                if (last.text != val) {
                    last.text = val;
                    last.value = QDateTime::fromString(QString::fromLatin1(val), Qt::ISODate).toLocalTime();
                }
                return QVariant(last.value);
            }
            case QMetaType::QByteArray: {
                size_t len = 0;
                unsigned char* data = PQunescapeBytea(reinterpret_cast<const unsigned char*>(val), &len);
                QByteArray ba(reinterpret_cast<const char*>(data), qsizetype(len));
                PQfreemem(data);
                return QVariant(ba);
            }
            default:
                return QVariant();
        }
    }

    QString text(int i) override {
        if (!valid(i) || cellAt(i).len < 0) return {};
        const char* val = data_.data() + cellAt(i).off;
        const int len = cellAt(i).len;
        switch (pgFieldType(types_[i]).id()) {
            case QMetaType::QString:
                return QString::fromUtf8(val, len);
            case QMetaType::QDateTime:
                // "2024-02-01 00:00:00[.fff]": without a zone the wall-clock time as stored.
                if (types_[i] == kTimestamp && len >= 19 && isIsoStamp(val)) return dateText(val, 19);
                break;
            case QMetaType::QDate:
                if (types_[i] == kDate && len == 10 && isIsoDate(val)) return dateText(val, 10);
                break;
            default:
                break;
        }
        return fieldText(value(i));
    }

  private:
    struct Stamp {
        QByteArray text;
        QDateTime value;
    };
    // A value's place in data_ (NUL-terminated there); len -1 for NULL.
    struct Cell {
        qsizetype off;
        int len;
    };
    bool valid(int i) const { return row_ >= 0 && row_ < rows_ && i >= 0 && i < cols_; }
    const Cell& cellAt(int i) const { return cells_[size_t(row_) * size_t(cols_) + size_t(i)]; }

    void append(PGresult* r) {
        const int n = PQntuples(r);
        for (int row = 0; row < n; ++row) {
            for (int i = 0; i < cols_; ++i) {
                if (PQgetisnull(r, row, i)) {
                    cells_.push_back({0, -1});
                    continue;
                }
                const int len = PQgetlength(r, row, i);
                const char* val = PQgetvalue(r, row, i);
                cells_.push_back({qsizetype(data_.size()), len});
                data_.insert(data_.end(), val, val + len + 1);
            }
        }
        rows_ += n;
    }

    // Takes rows from the connection until `limit` are kept or the result ends.
    void pull(size_t limit) {
        PGconn* c = native_->pg;
        while (streaming_ && size_t(rows_) < limit) {
            if (c) native_->awaitReply();
            PGresult* r = c ? PQgetResult(c) : nullptr;
            const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                append(r);
                PQclear(r);
                if (status == PGRES_TUPLES_OK) endStream();
                continue;
            }
            error_ = pgFailure(*native_, r, "Unable to create query");
            PQclear(r);
            endStream();
        }
    }

    // The rows of this result are over: the connection is free once the rest is dropped.
    void endStream() {
        streaming_ = false;
        if (native_->pgStream == this) native_->pgStream = nullptr;
        if (native_->pg) discardResults(native_->pg);
    }

    std::shared_ptr<DbConnection::Native> native_;
    bool streaming_ = false;
    std::optional<AppError> error_;
    std::vector<char> data_;
    std::vector<Cell> cells_;
    static bool isIsoDate(const char* v) {
        return digits(v, 4) && v[4] == '-' && digits(v + 5, 2) && v[7] == '-' && digits(v + 8, 2);
    }
    static bool isIsoStamp(const char* v) {
        return isIsoDate(v) && v[10] == ' ' && digits(v + 11, 2) && v[13] == ':' && digits(v + 14, 2) &&
               v[16] == ':' && digits(v + 17, 2) && (v[19] == 0 || v[19] == '.');
    }
    static QString dateText(const char* v, int n) {
        QString s = QString::fromLatin1(v, n);
        s[4] = '/';
        s[7] = '/';
        return s;
    }

    int rows_ = 0, cols_;
    int row_ = 0;
    std::vector<Oid> types_;
    std::vector<Stamp> lastStamp_;
};
}  // namespace dbnative

using namespace dbnative;

void DbConnection::Native::settle() {
    if (pgStream) pgStream->drain();
}

void DbConnection::Native::awaitReply() {
    const int fd = pg ? PQsocket(pg) : -1;
    if (fd < 0 || silent) return;
    const QDeadlineTimer deadline(qint64(replyLimitSeconds) * 1000);
    while (PQisBusy(pg)) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), INT_MAX)));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            // Keepalives cannot tell a stopped server from a busy one, nor would the server's own
            // time-out reach us: the silence itself ends the connection.
            silent = true;
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        if (n < 0 || !PQconsumeInput(pg)) return;  // reading the result tells the failure
    }
}

bool DbConnection::Native::send(const Sql& sql) {
    if (sql.values().isEmpty()) return PQsendQuery(pg, sql.text().toUtf8().constData());
    // Every value goes as text of an unknown type, which the server reads as it reads a quoted
    // literal in its place.
    const qsizetype n = sql.values().size();
    std::vector<QByteArray> texts(static_cast<size_t>(n));
    std::vector<const char*> values(static_cast<size_t>(n), nullptr);
    for (qsizetype i = 0; i < n; ++i) {
        const QVariant& v = sql.values()[i];
        if (v.isNull() || !v.isValid()) continue;
        texts[size_t(i)] = v.typeId() == QMetaType::Double ? QByteArray::number(v.toDouble(), 'g', 17)
                                                           : fieldText(v).toUtf8();
        values[size_t(i)] = texts[size_t(i)].constData();
    }
    return PQsendQueryParams(pg, sql.numberedText().toUtf8().constData(), int(n), nullptr, values.data(),
                             nullptr, nullptr, 0);
}

PGresult* DbConnection::Native::run(const Sql& sql) {
    settle();
    if (!send(sql)) throw pgFailure(*this, nullptr, "Unable to send query");
    PGresult* last = nullptr;
    PGresult* failed = nullptr;
    for (;;) {
        awaitReply();
        PGresult* r = PQgetResult(pg);
        if (!r) break;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE) {
            if (failed)
                PQclear(r);
            else
                failed = r;
            continue;
        }
        PQclear(last);
        last = r;
    }
    if (failed || !last) {
        const AppError e = pgFailure(*this, failed, "Unable to execute statement");
        PQclear(failed);
        PQclear(last);
        throw e;
    }
    return last;
}

Recordset DbConnection::queryPg(const Sql& sql) {
    PGconn* c = native_->pg;
    if (!native_->send(sql)) throw pgFailure(*native_, nullptr, "Unable to send query");
    // Rows one by one: without it libpq takes the whole result into memory. Should the mode be
    // refused, the result comes whole, which reads the same.
    PQsetSingleRowMode(c);
    native_->awaitReply();
    PGresult* r = PQgetResult(c);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE && status != PGRES_COMMAND_OK) {
        // Only the first result counts, as with Qt's driver; the rest is read and dropped.
        const AppError e = pgFailure(*native_, r, "Unable to create query");
        discardResults(c);
        PQclear(r);
        throw e;
    }
    QSqlRecord rec;
    for (int i = 0; i < PQnfields(r); ++i)
        rec.append(QSqlField(QString::fromUtf8(PQfname(r, i)), pgFieldType(PQftype(r, i))));
    auto reader = std::make_unique<PgReader>(native_, r);
    if (reader->rows() == 0 && reader->failure()) throw *reader->failure();
    const bool hasRow = reader->rows() > 0;
    return Recordset(std::move(reader), std::move(rec), hasRow);
}
