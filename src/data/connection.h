#pragma once
#include <QString>
#include <memory>

#include "data/context.h"

// The dialect row for a provider code ("SQLOLED", "POSTGRE", "SQLITE", ...); any other code gives SQL_DB.
Dialect dialectForCode(const QString& providerCode);
// Provider code of an open connection: "POSTGRE" when the connection string names PostgreSQL
// (second character or later), else the first seven characters of the provider name in upper case.
QString providerCode(const QString& providerName, const QString& connectionString);

// What opening the program's connection came to: open, or the text that tells the user why not (also
// left in ctx.gvMsg). The program does not go on without it.
struct ConnectOutcome {
    bool opened = false;
    QString message;
};
// Opens the program's connection from the connection string stored under `key` (the run's APID when
// none is given); unexpected failures throw. The dialect is left to SetDBType. The start-up's
// InitGCNT (startup/connectdb.h) shows the outcome.
ConnectOutcome openProgramConnection(DataContext& ctx, const QString& key = QString());
// Whether the program's connection answers; a connection that went away (a server restart, a network
// break) is opened again once from the string it was opened with. False when that fails too.
bool reopenIfLost(DataContext& ctx);
// The text the user sees when the database cannot be reached.
QString connectionLostText();

// Opens a new connection into `out`; a failure is logged silently and answers false (and is left in
// `failure` when given, its text without the password).
bool ConnectADO(const DataContext& ctx, const QString& connectionString, std::unique_ptr<DbConnection>& out,
                AppError* failure = nullptr);
// Sets the dialect from the connection (ctx.gvConn when none is given); throws AppError
// when there is no connection.
void SetDBType(DataContext& ctx, const DbConnection* conn = nullptr, const QString& overrideCode = QString());

// Repeating-key XOR on code-page character codes; the same call enciphers and deciphers.
QString Encrypt(const QString& text, const QString& key);

// Reads xxPARAM.ParamValue; true when a row came back with non-empty text.
bool getParamValue(const DataContext& ctx, const QString& paramId, QString& value);
