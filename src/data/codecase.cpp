/*
 * Turns codes into SQL pieces and in-memory keys that follow one case rule. compareForm trims a
 * code and upper-cases it on PostgreSQL. literal binds that form, and compare, in and startsWith
 * set it against column(), which wraps the other side in UPPER on PostgreSQL. key gives in-memory
 * maps the same equality the database applies.
 */
#include "data/codecase.h"

#include <algorithm>

#include "data/conversions.h"

namespace codecase {
QString compareForm(const DataContext& ctx, const QString& code) {
    const QString t = trimBlanks(code);
    return ctx.dialect.pg() ? t.toUpper() : t;
}

QString column(const DataContext& ctx, const QString& expr) {
    return ctx.dialect.pg() ? "UPPER(" + expr + ")" : expr;
}

Sql literal(const DataContext& ctx, const QString& code, bool clean) {
    const QString v = compareForm(ctx, code);
    return clean ? cleanTextValue(v) : textValue(v);
}

Sql compare(const DataContext& ctx, const QString& expr, const QString& op, const QString& code) {
    return column(ctx, expr) + " " + op + " " + literal(ctx, code);
}

Sql in(const DataContext& ctx, const QString& expr, const QStringList& codes) {
    QList<Sql> values;
    values.reserve(codes.size());
    for (const QString& c : codes) values << literal(ctx, c);
    return column(ctx, expr) + " in ( " + Sql::join(values, QStringLiteral(" , ")) + " )";
}

Sql startsWith(const DataContext& ctx, const QString& expr, const QString& start) {
    // The prefix length is the trimmed start's UTF-16 length. Start "ab" gives left ( STKNo , 2)
    // compared with a bound "AB" under UPPER on PostgreSQL, or with a bound "ab" COLLATE NOCASE on
    // SQLite.
    const QString s = compareForm(ctx, start);
    // A computed value has no column collation on SQLite: give it the columns' one.
    return column(ctx, "left ( " + expr + " , " + QString::number(s.size()) + ")") + " = " +
           cleanTextValue(s) + ctx.dialect.nocase();
}

QString join(const DataContext& ctx, const QString& a, const QString& b) {
    return column(ctx, a) + " = " + column(ctx, b);
}

QString key(const DataContext& ctx, const QString& code) {
    const QString t = trimBlanks(code);
    if (ctx.dialect.pg()) return t.toUpper();
    // NOCASE folds ASCII letters only. Most codes are stored in upper case: copy only when one is not.
    const auto lower = [](QChar ch) { return ch >= 'a' && ch <= 'z'; };
    if (std::none_of(t.begin(), t.end(), lower)) return t;
    QString up = t;
    for (QChar& ch : up)
        if (lower(ch)) ch = QChar(ch.unicode() - 32);
    return up;
}
}  // namespace codecase
