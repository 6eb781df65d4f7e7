// vxdemo: builds (or reuses) a demo installation with sample data and starts the program on it
// as a user who may run it.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "data/awardaudit.h"
#include "data/conversions.h"
#include "data/schema.h"
#include "platform/db.h"
#include "platform/oledb.h"
#include "platform/sysinfo.h"
#include "support/bulkload.h"
#include "support/installation.h"

namespace {
// True when the database already holds the installation's data: its size and next month's quotations.
bool sameData(DbConnection& db, const QString& sizeName, const QDate& today) {
    try {
        // The DemoSize parameter must equal the requested size name; a missing row or another size
        // means the data gets reloaded.
        Recordset rs = db.query("select ParamValue from xxPARAM where ParamID = 'DemoSize'");
        if (rs.eof() || rs.text(0) != sizeName) return false;
        rs.close();
        // Counts quotations whose PODateB is the first day of the month after `today`, written
        // yyyy/MM/dd 00:00:00. Zero rows means the data is stale.
        Recordset n = db.query("select count(*) from SUPP_PO where PODateB = " +
                               textValue(nextMonthBegin(today).toString("yyyy/MM/dd") + " 00:00:00"));
        return !n.eof() && n.value(0).toLongLong() > 0;
    } catch (const AppError&) {
        return false;
    }
}

// The installation's business data copied into the PostgreSQL database of `cnt` (created when missing).
void loadPg(const InstallPaths& paths, const InstallOptions& o, const QString& cnt) {
    QElapsedTimer t;
    t.start();
    DbConnection db;
    // Opens the PostgreSQL database named by `cnt`, creating it when it is missing.
    openCreatingPgDatabase(db, cnt);
    if (sameData(db, o.sizeName, o.today)) {
        std::printf("reused   %s\n", qPrintable(maskPassword(cnt)));
        return;
    }
    // A failing query on SUPP_PO is taken to mean the business schema is missing, so the schema is
    // created. An existing schema is kept and the data is copied into it.
    bool hasTables = false;
    try {
        db.query("select count(*) from SUPP_PO");
        hasTables = true;
    } catch (const AppError&) {
    }
    if (!hasTables) createSuiteSchema(db, "business");
    // Copies from the installation's SQLite business file, so createInstallation must already have
    // run. The count returned is what the message reports as quotations.
    const qint64 rows = copyBusinessData(paths.businessDb(), db);
    // The award log kept by the database, as a site installs it once its data is there.
    if (!awardaudit::guarded(db)) createSuiteSchema(db, "audit");
    std::printf("loaded   %s: %lld quotations in %.1f s\n", qPrintable(maskPassword(cnt)),
                static_cast<long long>(rows), t.elapsed() / 1000.0);
}
}  // namespace

int main(int argc, char** argv) {
    // It holds the database password.
    sysinfo::disableCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vxdemo");
    QCommandLineParser p;
    p.setApplicationDescription(
        "Creates a demo installation of SPCQ31 at --root (or reuses it when it is already there) and starts "
        "the program on it as user U01.\nSizes: S realistic sample data (200 items, 12 suppliers); M and L "
        "large data for timing (L: 50,000 items, 400 suppliers, 1,000,000 quotations; M a tenth).");
    p.addHelpOption();
    const QCommandLineOption root("root", "Installation folder (created when missing).", "dir");
    const QCommandLineOption size("size", "Data size S, M or L (default S).", "size", "S");
    const QCommandLineOption program("program",
                                     "The program binary to copy into <root>/BIN (default: the "
                                     "build's app/SPCQ31 beside this tool).",
                                     "file");
    const QCommandLineOption noStart("no-start", "Only prepare the installation and the hand-over.");
    const QCommandLineOption catalogue("write-catalogue",
                                       "Only write a message catalogue (VXMSG.MDB) to <file>, as the "
                                       "package installs it, and end.",
                                       "file");
    const QCommandLineOption cnt("cnt",
                                 "Also load the data into this PostgreSQL database (OLE DB string; the "
                                 "database is created when missing) and run the program on it; "
                                 "spcq31-bench --cnt reads it too. Give its password in SPC_DB_PASSWORD or "
                                 "with --password-stdin: a password on the command line is visible to other "
                                 "local users (ps).",
                                 "connection");
    const QCommandLineOption pwStdin("password-stdin",
                                     "Read the password of --cnt from the first line of standard input.");
    p.addOptions({root, size, program, noStart, catalogue, cnt, pwStdin});
    p.process(app);

    // Catalogue mode removes any old file so the catalogue is written fresh, and it ends before
    // --root is required.
    if (p.isSet(catalogue)) {
        try {
            QFile::remove(p.value(catalogue));
            writeCatalogue(p.value(catalogue));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vxdemo: %s\n", e.what());
            return 1;
        }
        return 0;
    }

    // Exit codes: 2 for bad arguments, 3 for no display, 1 for failed work, 0 for success.
    if (!p.isSet(root)) {
        std::fprintf(stderr, "vxdemo: --root DIR is required\n");
        return 2;
    }
    InstallOptions o;
    // Example: " m " becomes "M" before fromName checks it.
    o.sizeName = p.value(size).trimmed().toUpper();
    if (!DataSize::fromName(o.sizeName, &o.size)) {
        std::fprintf(stderr, "vxdemo: --size wants S, M or L\n");
        return 2;
    }
    const bool start = !p.isSet(noStart);
    // Checked before anything is built, so a run that cannot show the program leaves nothing half
    // done. With --no-start the check is skipped.
    if (start && !displayAvailable()) {
        std::fprintf(stderr, "vxdemo: %s\n", qPrintable(noDisplayAdvice()));
        return 3;
    }
    o.programBinary = p.isSet(program)
                          ? p.value(program)
                          : QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../app/SPCQ31");

    // The PostgreSQL connection with its password, which stays off the command line.
    QString pgCnt;
    if (p.isSet(cnt)) {
        pgCnt = p.value(cnt);
        QString pw;
        // Keys from parseOleDb are tested in lower case. Standard input or SPC_DB_PASSWORD is
        // consulted only when --cnt has no password of its own; if neither gives one, the string
        // is used as given.
        if (!parseOleDb(pgCnt).contains(QStringLiteral("password")) &&
            passwordFromStdinOrEnvironment(p.isSet(pwStdin), &pw))
            pgCnt = addPassword(pgCnt, pw);
    }
    const InstallPaths paths(p.value(root));
    try {
        QElapsedTimer t;
        t.start();
        const InstallReport r = createInstallation(paths, o);
        for (const QString& f : r.created) std::printf("created  %s\n", qPrintable(f));
        for (const QString& f : r.reused) std::printf("reused   %s\n", qPrintable(f));
        // Loading into PostgreSQL follows createInstallation because it copies from the SQLite
        // file that call makes or reuses.
        if (p.isSet(cnt)) loadPg(paths, o, pgCnt);
        std::printf("installation ready in %.1f s (size %s, quotations for %s to %s)\n", t.elapsed() / 1000.0,
                    qPrintable(o.sizeName), qPrintable(nextMonthBegin(o.today).toString("yyyy/MM/dd")),
                    qPrintable(nextMonthEnd(o.today).toString("yyyy/MM/dd")));

        HandOver h = demoHandOver(paths);
        // With --cnt, the program is pointed at PostgreSQL. The password is split into h.password
        // and cntStr keeps the rest.
        if (p.isSet(cnt)) h.cntStr = splitPassword(pgCnt, &h.password);
        writeHandOver(h);
        std::printf("handed over user %s\n", qPrintable(h.userId));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxdemo: %s\n", e.what());
        return 1;
    }
    if (!start) return 0;
    // The hand-over is already written at this point, so a missing program leaves it in place and
    // exits with 1.
    if (!QFileInfo(paths.program()).isExecutable()) {
        std::fprintf(stderr, "vxdemo: no program at %s (build target SPCQ31 or pass --program)\n",
                     qPrintable(paths.program()));
        return 1;
    }
    if (!startProgram(paths.program())) {
        std::fprintf(stderr, "vxdemo: could not start %s\n", qPrintable(paths.program()));
        return 1;
    }
    std::printf("started %s\n", qPrintable(paths.program()));
    return 0;
}
