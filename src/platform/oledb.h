#pragma once
#include <QList>
#include <QMap>
#include <QString>

#include "platform/apperror.h"

// OLE DB connection strings ("Provider=...;Data Source=...;") read and translated: each provider
// maps onto a Qt SQL driver; the reported provider name picks the dialect.

// ODBC drivers for the server kinds that are only reachable through ODBC here.
struct OdbcDriverNames {
    QString sqlServer;  // used for Provider=SQLOLEDB
    QString oracle;     // used for Provider=MSDAORA
};

struct OleDbTarget {
    QString driver;            // QSQLITE, QPSQL or QODBC
    QString reportedProvider;  // what the open connection reports as its provider
    QString databaseName;      // file, database name, or the whole ODBC connection string
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;     // driver connect options
    QString dataSource;  // the "Data Source" property
};

// One "key=value" of a connection string: the key in lower case, the value without its quotes, and
// where the segment and the text of its value (up to the ";" that ends it) stand.
struct OleDbSegment {
    QString key;
    QString value;
    qsizetype keyFrom = 0, valueFrom = 0, valueTo = 0;
};
QList<OleDbSegment> oleDbSegments(const QString& connectionString);
// Keys in lower case; values as written, without their quotes. A later key replaces an earlier one.
QMap<QString, QString> parseOleDb(const QString& connectionString);
// A value as a connection string must hold it: quoted by the OLE DB rules when it has a ";", begins
// with a quote or a brace, or has blanks at either end.
QString quoteOleDbValue(const QString& value);
// Throws AppError for a string that names no provider this platform can reach.
OleDbTarget translateOleDb(const QString& connectionString, const OdbcDriverNames& names = {});
// The connection string with every password value replaced by "****", for boxes and logs.
QString maskPassword(const QString& connectionString);
