#pragma once
#include <QString>
#include <QVariant>
#include <memory>

#include "platform/db.h"

// The part of the global settings record that the data layer reads and sets.
// The program's one record (startup/globals.h) extends it; tests build one of their own.
struct DataContext {
    QString programTitle = QStringLiteral("供應商比價作業");
    QString programName = QStringLiteral("SPCQ31");
    QString programFolder;

    QString gvParamFile;
    QString gvErrFile;
    QString gvCustName;
    QString gvLogoFile;

    // Date forms (display form and separator) and the dialect.
    QString gvCalendar = QStringLiteral("YYYY/MM/DD");
    QString gvDateSep = QStringLiteral("/");
    QString gvDateQuote = QStringLiteral("'");
    QString gvDBType;
    QString gvDBNow;
    QString gvLikeChar;
    QString gvIdentitySQL;

    QString gvCntStr;
    QString gvDBPwd;
    std::unique_ptr<DbConnection> gvConn;

    // Shared buffer: meaningful only between the statement that sets it and the one that uses it.
    QVariant gvMsg;

    DbConnection& conn() const { return *gvConn; }
    bool isPg() const { return gvDBType == QLatin1String("PG_SQL"); }
};
