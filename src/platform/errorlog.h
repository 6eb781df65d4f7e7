#pragma once
#include <QDateTime>
#include <QString>

#include "platform/apperror.h"

// The program's error log: six-line records appended to one file, CR LF line ends, UTF-8.
namespace errorlog {
// Lines 2 to 6 of a record (what the boxes show).
QString recordBody(const QString& proc, const AppError& err);
// Line 1 with its CR LF: "**記錄時間 - YY/MM/DD, HH:MM:SS ".
QString stampLine(const QDateTime& when);
// Appends a whole record; never fails (a missing folder or locked file writes nothing).
void append(const QString& file, const QString& proc, const AppError& err);
// The same with the time stamp given.
void append(const QString& file, const QString& proc, const AppError& err, const QDateTime& when);

// The writer without a box, with the log file given (the boxes are the window layer's).
void write(const QString& file, const QString& proc, const AppError& err);

// Any exception as an error record: AppError as it is, others with number 5 (unexpected).
AppError fromException(std::exception_ptr e);
}  // namespace errorlog
