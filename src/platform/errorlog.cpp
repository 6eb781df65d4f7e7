#include "platform/errorlog.h"

#include <QFile>

#include "platform/sysinfo.h"

namespace errorlog {

QString recordBody(const QString& proc, const AppError& err) {
    const QString crlf = "\r\n";
    return "處理程序: (" + proc + ")" + crlf + "執行錯誤, 代碼: " + err.number() + crlf + "訊息: " + crlf +
           "     " + err.description() + crlf + crlf;
}

QString stampLine(const QDateTime& when) {
    return "**記錄時間 - " + when.toString("yy/MM/dd, HH:mm:ss") + " \r\n";
}

void append(const QString& file, const QString& proc, const AppError& err) {
    append(file, proc, err, QDateTime::currentDateTime());
}

void append(const QString& file, const QString& proc, const AppError& err, const QDateTime& when) {
    const QByteArray bytes = (stampLine(when) + recordBody(proc, err)).toUtf8();
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write(bytes);
    f.close();
}

void write(const QString& file, const QString& proc, const AppError& err) {
    append(file, proc, err);
}

void show(const QString& file, const QString& title, const QString& proc, const AppError& err) {
    sysinfo::beep();
    const QString body = recordBody(proc, err);
    append(file, proc, err);
    msgbox::show(title, body, msgbox::Icon::Warning, msgbox::Buttons::Ok);
    restoreNormalCursor();
}

msgbox::Answer ask(const QString& file, const QString& title, const QString& proc, const AppError& err) {
    sysinfo::beep();
    const QString body = recordBody(proc, err);
    append(file, proc, err);
    const msgbox::Answer a =
        msgbox::show(title, body + "  是否要繼續執行作業?", msgbox::Icon::Warning, msgbox::Buttons::YesNo);
    restoreNormalCursor();
    return a;
}

AppError fromException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const AppError& a) {
        return a;
    } catch (const std::exception& x) {
        return AppError(errnum::InvalidCall, QString::fromLocal8Bit(x.what()));
    } catch (...) {
        return AppError(errnum::InvalidCall, "Unexpected error");
    }
}
}  // namespace errorlog
