/*
 * Holds the program's single Globals record and fills it at start-up: program location, file paths
 * under the program folder or a given folder, parameters from the INI file, and the login. It also
 * trims oversized log files and routes every error report. Each report appends a record to the
 * error file, then shows a warning box on the context's or the program's title. The Show and Ask
 * variants differ only in the box's buttons. The variants without an error argument take it from
 * the exception being handled.
 */
#include "startup/globals.h"

#include <QDir>
#include <QFileInfo>

#include "platform/inifile.h"
#include "platform/settingsstore.h"
#include "platform/sysinfo.h"
#include "platform/widgets/waitcursor.h"

Globals& gv() {
    // A function-local static built on first call and destroyed only after main returns, which is
    // why closeConnections must run first.
    static Globals g;
    return g;
}

void closeConnections(Globals& g) {
    // The catalogue command goes before the connection it was built on.
    g.gvMsgCmd.reset();
    g.gvMsgConn.reset();
    g.gvConn.reset();
}

void setProgramLocation(Globals& g, const QString& executablePath) {
    const QFileInfo fi(executablePath);
    g.programFolder = fi.absolutePath();
    // For "/opt/app/BIN/SPCQ31" the folder is "/opt/app/BIN" and the name "SPCQ31"; a path with no
    // base name gives "SPCQ31".
    g.programName = fi.completeBaseName().isEmpty() ? QStringLiteral("SPCQ31") : fi.completeBaseName();
}

QString ReadINI(const QString& file, const QString& section, const QString& key) {
    return readIniValue(file, section, key);
}

QString GetLoginName() {
    return sysinfo::loginName();
}
QString GetPCName() {
    return sysinfo::computerName();
}

namespace {
void resetIfLarger(const QString& file, int kilobytes) {
    const QFileInfo fi(file);
    // Only the log itself: not what a link put in its place points to.
    if (!fi.isSymLink() && fi.isFile() && fi.size() > qint64(kilobytes) * 1024) QFile::remove(file);
}
}  // namespace

void ResetLogFile(const Globals& g, int kilobytes) {
    resetIfLarger(g.gvLogFile, kilobytes);
}
void ResetErrFile(const Globals& g, int kilobytes) {
    resetIfLarger(g.gvErrFile, kilobytes);
}

HostIdentity HostIdentity::current() {
    return {GetLoginName(), GetPCName()};
}

void InitGlobal(Globals& g, const QString& fileName, const QString& folder) {
    InitGlobal(g, fileName, folder, HostIdentity::current());
}

void InitGlobal(Globals& g, const QString& fileNameArg, const QString& folder, const HostIdentity& host) {
    try {
        // Skipped when setProgramLocation has not run, so the working folder is then left as it
        // was.
        if (!g.programFolder.isEmpty()) QDir::setCurrent(g.programFolder);
        const QString fileName = fileNameArg.isEmpty() ? QStringLiteral("VXPARAM.INI") : fileNameArg;
        if (folder.isEmpty()) {
            // With folder "/opt/app/BIN" and name SPCQ31, this gives "/opt/app/DAT/VXPARAM.INI"
            // and "/opt/app/LOG/SPCQ31.LOG"; cleanPath removes the "..".
            const QString up = QDir::cleanPath(g.programFolder + "/..");
            g.gvParamFile = up + "/DAT/" + fileName;
            g.gvLogFile = up + "/LOG/" + g.programName + ".LOG";
            g.gvErrFile = up + "/LOG/" + g.programName + ".ERR";
        } else {
            g.gvParamFile = folder + "/" + fileName;
            g.gvLogFile = folder + "/" + g.programName + ".LOG";
            g.gvErrFile = folder + "/" + g.programName + ".ERR";
        }
        // The resets must come after the paths are set, since they read the paths from the record.
        ResetLogFile(g, 100);
        ResetErrFile(g, 100);
        g.gvCustName = ReadINI(g.gvParamFile, "PARAM", "CustName");
        g.gvCorpName = ReadINI(g.gvParamFile, "PARAM", "CorpName");
        g.gvCalendar = ReadINI(g.gvParamFile, "PARAM", "Calendar");
        if (g.gvCalendar.isEmpty()) g.gvCalendar = "YYYY/MM/DD";
        g.gvDateSep = ReadINI(g.gvParamFile, "PARAM", "DateSep");
        if (g.gvDateSep.isEmpty()) g.gvDateSep = "/";
        g.gvLogoFile = ReadINI(g.gvParamFile, "PARAM", "LogoFile");
        // Login names longer than 20 characters keep only their first 20.
        g.gvUserID = host.loginName.left(20);
        g.gvLoginWS = host.computerName;
        g.dialect.dateQuote = "'";
    } catch (...) {
        // Fields set before the failure keep their values; the caller gets only the box, no
        // result.
        ShowErrLog(g, "InitGlobal");
    }
}

namespace {
// What the box shows of a record: a database fault in its Chinese text; the driver's own words go
// to the log only.
QString shownBody(const QString& proc, const AppError& err) {
    // Rebuilt from the number and told text only, so the box leaves out the driver's detail that
    // append below still records.
    return errorlog::recordBody(proc, AppError(err.number(), err.told()));
}

// The record appended to the log, then shown in a box (with the bell); the cursor is the arrow again.
void showLogged(const QString& file, const QString& title, const QString& proc, const AppError& err) {
    beep();
    const QString body = shownBody(proc, err);
    errorlog::append(file, proc, err);
    msgbox::show(title, body, msgbox::Icon::Warning, msgbox::Buttons::Ok);
    // The cursor is restored after the box closes, so a wait cursor set by the failing work does
    // not remain.
    restoreNormalCursor();
}

msgbox::Answer askLogged(const QString& file, const QString& title, const QString& proc,
                         const AppError& err) {
    beep();
    const QString body = shownBody(proc, err);
    errorlog::append(file, proc, err);
    const msgbox::Answer a =
        msgbox::show(title, body + "  是否要繼續執行作業?", msgbox::Icon::Warning, msgbox::Buttons::YesNo);
    restoreNormalCursor();
    return a;
}
}  // namespace

void ShowErrLog(const DataContext& ctx, const QString& proc, const AppError& err) {
    showLogged(ctx.gvErrFile, ctx.programTitle, proc, err);
}
void ShowErrLog(const DataContext& ctx, const QString& proc) {
    ShowErrLog(ctx, proc, errorlog::fromException(std::current_exception()));
}
msgbox::Answer AskErrLog(const DataContext& ctx, const QString& proc) {
    return askLogged(ctx.gvErrFile, ctx.programTitle, proc,
                     errorlog::fromException(std::current_exception()));
}

void WriteErrLog(const QString& proc, const AppError& err) {
    // Writes the record only: no bell, box or cursor change.
    errorlog::write(gv().gvErrFile, proc, err);
}
void ShowErrLog(const QString& proc, const AppError& err) {
    // Globals is a DataContext, so the program's record supplies the error file and title.
    ShowErrLog(gv(), proc, err);
}
msgbox::Answer AskErrLog(const QString& proc, const AppError& err) {
    return askLogged(gv().gvErrFile, gv().programTitle, proc, err);
}
void WriteErrLog(const QString& proc) {
    WriteErrLog(proc, errorlog::fromException(std::current_exception()));
}
void ShowErrLog(const QString& proc) {
    ShowErrLog(proc, errorlog::fromException(std::current_exception()));
}
msgbox::Answer AskErrLog(const QString& proc) {
    return AskErrLog(proc, errorlog::fromException(std::current_exception()));
}

QString programVersion() {
    return QString("%1.%2.%3").arg(SPC_VERSION_MAJOR).arg(SPC_VERSION_MINOR).arg(SPC_VERSION_PATCH);
}
