#pragma once
#include <QString>
#include <QStringList>

#include "data/context.h"

// The one rule for the letter case of codes (items, suppliers, departments, classes, warehouses): a
// code typed in any case selects the same rows everywhere. PostgreSQL compares the upper-case forms
// (backed by expression indexes); SQLite's code columns are declared NOCASE, so a bare column already
// matches without case and only computed values need the collation; other servers compare as their
// collation does. In memory, codes that the database took as one are one key.
namespace codecase {

// The code as it is compared: blanks trimmed, upper case on PostgreSQL.
QString compareForm(const DataContext& ctx, const QString& code);

// The column (or expression) side of a comparison: UPPER(x) on PostgreSQL.
QString column(const DataContext& ctx, const QString& expr);

// The code as a bound value in its compare form (cleaned as QuotStrClean; as QuotStr when `clean` is false).
Sql literal(const DataContext& ctx, const QString& code, bool clean = true);

// `expr op code`, e.g. compare(ctx, "STKNo", ">=", from).
Sql compare(const DataContext& ctx, const QString& expr, const QString& op, const QString& code);
inline Sql equals(const DataContext& ctx, const QString& expr, const QString& code) {
    return compare(ctx, expr, QStringLiteral("="), code);
}
// `expr in ( ... )` over the given codes (at least one).
Sql in(const DataContext& ctx, const QString& expr, const QStringList& codes);
// Codes that begin with `start`.
Sql startsWith(const DataContext& ctx, const QString& expr, const QString& start);
// `a = b` between two code columns, as a join condition.
QString join(const DataContext& ctx, const QString& a, const QString& b);

// The in-memory key of a code: two codes have one key exactly when the database takes them as one.
QString key(const DataContext& ctx, const QString& code);

}  // namespace codecase
