// spcq31-bench --root DIR [--month YYYY/MM] [--memory] [--cnt CONNECTION] CASE...
// Runs each named case once on the installation and prints "CASE seconds=<s>" per case. Two or more
// cases run one after the other, each in a process of its own, so that each peak is its own; after
// a `floor` case every later line also gives its ratio to the floor.
#include <sys/resource.h>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <cstdio>

#include "bench.h"
#include "data/connection.h"
#include "platform/widgets/msgbox.h"
#include "support/demodata.h"
#include "support/installation.h"

// A function-local static is built on first call, so the list is ready whenever the first caller
// adds to it, whatever order files are initialized in.
std::vector<BenchCase>& benchRegistry() {
    static std::vector<BenchCase> cases;
    return cases;
}

// VmHWM is the peak resident size in kB; a line "VmHWM:   123456 kB" becomes "123456 kB" after mid
// and trimmed, and its first space-separated token gives 123456; an unreadable file or missing
// line gives 0.
long benchPeakMemoryKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void benchResetPeakMemory() {
    // "5" resets the peak resident size to the current one (Linux 4.0 and later).
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // If the file cannot be opened, nothing is reset and the peak covers the process so far.
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

namespace {
// Processor seconds the process has used, its own and the system's for it.
double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User and system time are summed, whole seconds and microseconds separately.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int usage(int code) {
    // --help prints to stdout with code 0; usage errors print to stderr.
    std::fprintf(code ? stderr : stdout,
                 "usage: spcq31-bench --root DIR [--month YYYY/MM] [--memory] [--cnt CONNECTION] CASE...\n"
                 "       spcq31-bench --list\n"
                 "Runs each case once on the installation DIR (made by vxdemo --size M|L) and prints\n"
                 "\"CASE seconds=<s> cpu=<s>\" per case (with --memory also \"peak_kb=<VmHWM>\"; cpu is the\n"
                 "processor time of the whole case, set-up included).\n"
                 "--month   the criteria period (default: next month, the program's preset)\n"
                 "--cnt     another business database (OLE DB string with password)\n");
    return code;
}

int fail(const QString& text) {
    std::fprintf(stderr, "spcq31-bench: %s\n", qPrintable(text));
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    // Without a display, the offscreen platform lets widgets be made and painted.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No one is there to answer: log every box and take the first (affirmative) button.
    msgbox::setHandler([](const QString& title, const QString& text, msgbox::Icon, msgbox::Buttons b) {
        std::fprintf(stderr, "[box] %s: %s\n", qPrintable(title), qPrintable(text));
        // A Yes/No box is answered Yes, any other box Ok.
        return b == msgbox::Buttons::YesNo ? msgbox::Answer::Yes : msgbox::Answer::Ok;
    });

    QString root, month, cnt;
    bool memory = false;
    QStringList names;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // next() consumes the following argument; a flag given last gets an empty string, so a
        // bare --root leaves root empty and fails the check below.
        auto next = [&]() { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == "--help" || a == "-h") return usage(0);
        // --list prints every registered name and exits at once, whatever else is on the line.
        if (a == "--list") {
            for (const BenchCase& c : benchRegistry()) std::printf("%s\n", qPrintable(c.name));
            return 0;
        }
        if (a == "--root")
            root = next();
        else if (a == "--month")
            month = next();
        else if (a == "--cnt")
            cnt = next();
        else if (a == "--memory")
            memory = true;
        else if (a.startsWith("--"))
            return usage(2);
        else
            names << a;
    }
    if (root.isEmpty() || names.isEmpty()) return usage(2);
    for (const QString& n : names) {
        bool known = false;
        // All names are checked before any child is started, so a misspelled case fails before
        // anything runs.
        for (const BenchCase& c : benchRegistry()) known = known || c.name == n;
        if (!known) return fail("unknown case \"" + n + "\" (see --list)");
    }
    // With several names, this executable runs again once per name with the same options; stderr
    // is forwarded, stdout captured as the case's result line.
    if (names.size() > 1) {
        QStringList common{"--root", root};
        if (!month.isEmpty()) common << "--month" << month;
        if (!cnt.isEmpty()) common << "--cnt" << cnt;
        if (memory) common << "--memory";
        double floorSeconds = 0;
        for (const QString& n : names) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(), common + QStringList{n});
            p.waitForFinished(-1);
            const QString line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            // A crash, a nonzero exit or empty output stops the whole run; later cases are not
            // started.
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || line.isEmpty())
                return fail(n + " failed");
            // From "raw-scan seconds=1.500 cpu=1.420" this takes 1.500.
            const double seconds = line.section("seconds=", 1).section(' ', 0, 0).toDouble();
            QString out = line;
            // If floor took 0.500 s, a later raw-scan at 1.500 s gets x_floor=3.00; cases listed
            // before floor get no ratio.
            if (n == "floor")
                floorSeconds = seconds;
            else if (floorSeconds > 0)
                out += QString(" x_floor=%1").arg(seconds / floorSeconds, 0, 'f', 2);
            std::printf("%s\n", qPrintable(out));
            std::fflush(stdout);
        }
        return 0;
    }

    // Only one name reaches this point, since several names returned above.
    std::vector<const BenchCase*> chosen;
    for (const QString& n : names) {
        const BenchCase* found = nullptr;
        for (const BenchCase& c : benchRegistry())
            if (c.name == n) found = &c;
        if (!found) return fail("unknown case \"" + n + "\" (see --list)");
        chosen.push_back(found);
    }

    const InstallPaths paths(root);
    // Without --cnt, the installation's own business database must exist.
    if (cnt.isEmpty()) {
        if (!QFile::exists(paths.businessDb()))
            return fail("no installation at " + root + " (make one with vxdemo)");
        cnt = paths.businessCntStr();
    }
    // The period runs from the first day of the month to that month's last day, begin plus one
    // month minus one day; --month is parsed by appending "/01".
    QDate begin = nextMonthBegin(QDate::currentDate());
    if (!month.isEmpty()) {
        begin = QDate::fromString(month + "/01", QStringLiteral("yyyy/MM/dd"));
        if (!begin.isValid()) return fail("--month wants YYYY/MM");
    }

    Globals& g = gv();
    // The record outlives main(); its connections must go while the application still exists.
    struct CloseConnections {
        Globals& g;
        ~CloseConnections() {
            g.gvMsgCmd.reset();
            g.gvMsgConn.reset();
            g.gvConn.reset();
        }
    } closer{g};
    setProgramLocation(g, paths.program());
    InitGlobal(g);
    try {
        g.gvCntStr = cnt;
        g.gvConn = std::make_unique<DbConnection>();
        g.gvConn->open(cnt);
        SetDBType(g);
    } catch (const AppError& e) {
        // The connection string is shown with its password masked.
        return fail("cannot open " + maskPassword(cnt) + ": " + e.what());
    }

    BenchEnv env{paths.root, g, g, begin, begin.addMonths(1).addDays(-1)};
    for (const BenchCase* c : chosen) {
        // The peak is reset just before the case, so peak_kb leaves out start-up.
        benchResetPeakMemory();
        double seconds = 0;
        const double cpu0 = processCpuSeconds();
        try {
            seconds = c->run(env);
        } catch (const std::exception& e) {
            // Any std::exception from the case ends the process with code 2 and no result line.
            return fail(c->name + ": " + QString::fromUtf8(e.what()));
        }
        // On a shared machine the processor time tells what the wall-clock time may hide.
        QString line = QString("%1 seconds=%2 cpu=%3")
                           .arg(c->name)
                           .arg(seconds, 0, 'f', 3)
                           .arg(processCpuSeconds() - cpu0, 0, 'f', 3);
        if (memory) line += QString(" peak_kb=%1").arg(benchPeakMemoryKb());
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }
    return 0;
}
