#pragma once
#include <QDate>
#include <QString>
#include <QVariant>

#include "data/context.h"

// Dates: display form (gvCalendar, gvDateSep), stored form (YYYY/MM/DD text) and SQL literal
// (the dialect's dateQuote).

// Reads a date value or a text in year/month/day order with a four-digit year ("/", "-" or the
// separator), optionally followed by a time of day. Invalid or empty gives an invalid date.
QDateTime readDate(const QVariant& value, const QString& dateSep = QStringLiteral("/"));

QString DBDateDisp(const DataContext& ctx, const QVariant& value, const QString& form = QString());
QString DBDateSave(const DataContext& ctx, const QString& typed);
QString dateAddSep(const DataContext& ctx, const QString& typed);
QString QuotDate(const DataContext& ctx, const QVariant& value, const QString& providerCode = QString());

// Blanks (spaces only) cut from both ends, as the quoting routines cut them.
QString trimBlanks(const QString& s);

// Values bound into statements (platform/db.h's Sql): a "?" in the text, the value apart, converted
// as the literals below convert it. The text form never leaves out a value: "" stays "", not NULL.
Sql textValue(const QVariant& value);       // QuotStr's text: blanks trimmed
Sql cleanTextValue(const QVariant& value);  // QuotStrClean's text
// A date as its stored text "YYYY/MM/DD HH:MM:SS" (through TO_DATE on Oracle); NULL when no date.
Sql dateValue(const DataContext& ctx, const QVariant& value);

// Text literals: quotes doubled, blanks trimmed, single-quoted. The clean form also removes line
// breaks and turns commas into blanks. With the context, a text holding a backslash becomes on
// PostgreSQL an escape literal (E'...', backslashes doubled too), which the server reads the same
// whatever its standard_conforming_strings says; every other literal is the same as without it.
// Without the context the literal suits a connection where the backslash is no escape: SQLite, and
// every PostgreSQL connection DbConnection opens (it sets and checks that).
QString QuotStr(const DataContext& ctx, const QVariant& value);
QString QuotStrClean(const DataContext& ctx, const QVariant& value);
QString QuotStr(const QVariant& value);
QString QuotStrClean(const QVariant& value);

// The leading number of a text (0 when it does not start with one), as values read are converted.
double leadingNumber(const QString& text);
// The numeric value of a field or record value: numbers as they are, NULL 0, text by its leading number.
double numericValue(const QVariant& v);
// A record-set field as a number (a price, a quantity): NULL and non-numeric text read as 0.
double fieldNumber(const Recordset& rs, const QString& name);
// A number as plain decimal text of at most 15 significant digits: 12.50 gives 12.5, 2500000.3 stays
// 2500000.3; no grouping, no exponent, no trailing zeros. Every price and quantity shown or written.
QString plainNumber(double v);
