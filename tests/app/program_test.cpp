// The built program itself, run to each of its ends. A scripted keyboard (keys/, a Qt input
// plugin) answers its windows and boxes; the test reads the exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>

#include "installation.h"
#include "platform/settingsstore.h"
#include "startup/bmmain.h"

namespace {

struct Ending {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString log;  // standard error: the keyboard's reports and anything the program says
};

// Runs <root>/BIN/SPCQ31 of the installation with the keyboard script, offscreen or on the X
// display given.
class Program {
  public:
    // `adjust` changes the program's environment; `coreUnlimited` starts it allowed any core size.
    Program(const Installation& inst, const QString& script, const QString& xDisplay = QString(),
            const std::function<void(QProcessEnvironment&)>& adjust = {}, bool coreUnlimited = false) {
        const QString file = inst.programFile();
        if (!QFile::exists(file)) {
            QFile::copy(SPC_PROGRAM_FILE, file);
            QFile::setPermissions(file, QFile::permissions(SPC_PROGRAM_FILE));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", xDisplay.isEmpty() ? "offscreen" : "xcb");
        if (!xDisplay.isEmpty()) env.insert("DISPLAY", xDisplay);
        env.insert("QT_PLUGIN_PATH", SPC_TEST_PLUGINS);
        env.insert("QT_QPA_GENERIC_PLUGINS", "spcq31keys:" + script);
        if (adjust) adjust(env);
        p_.setProcessEnvironment(env);
        if (coreUnlimited)
            p_.setChildProcessModifier([] {
                const rlimit any{RLIM_INFINITY, RLIM_INFINITY};
                ::setrlimit(RLIMIT_CORE, &any);
            });
        p_.setReadChannel(QProcess::StandardError);
        p_.start(file, {});
    }
    ~Program() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    // Waits until the keyboard reports `what` (e.g. "window: fmSPCQ31").
    bool waitFor(const QString& what) {
        while (!log_.contains("spcq31keys: " + what)) {
            if (!p_.waitForReadyRead(60000)) return false;
            log_ += QString::fromUtf8(p_.readAllStandardError());
        }
        return true;
    }
    void send(const QByteArray& line) { p_.write(line + "\n"); }
    qint64 pid() const { return p_.processId(); }
    Ending finish() {
        Ending r;
        if (!p_.waitForFinished(60000)) {
            r.log = log_ + QString::fromUtf8(p_.readAllStandardError()) + "\n(still running)";
            return r;
        }
        r.status = p_.exitStatus();
        r.exitCode = p_.exitCode();
        r.log = log_ + QString::fromUtf8(p_.readAllStandardError());
        return r;
    }

  private:
    QProcess p_;
    QString log_;
};

Ending run(const Installation& inst, const QString& script) {
    return Program(inst, script).finish();
}

const char* const kExitQuestion = "box: 確定要離開嗎?";

}  // namespace

class ProgramEnds : public testing::TestWithParam<Backend> {};

TEST_P(ProgramEnds, ExitQuestionYesEndsWithZeroAndNoKeepsTheWindow) {
    SPC_REQUIRE_BACKEND(GetParam());
    Installation inst(GetParam());
    inst.makeReady();
    // 結束 (Alt+Z), 否 (N), again 結束, then 是 (Y).
    const Ending r = run(inst, "fmSPCQ31=Alt+Z;box=N;fmSPCQ31=Alt+Z;box=Y");
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.log.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
    EXPECT_EQ(r.log.count(kExitQuestion), 2) << r.log.toStdString();
    EXPECT_EQ(r.log.count("window: fmSPCQ31"), 2) << r.log.toStdString();
}

TEST_P(ProgramEnds, EveryStopAtStartUpEndsWithItsStatus) {
    SPC_REQUIRE_BACKEND(GetParam());
    struct Case {
        const char* name;
        std::function<void(Installation&)> setUp;
        const char* box;  // a text of the last box before the end
        int exitCode;
    };
    const Case cases[] = {
        {"no connection string",
         [](Installation& i) {
             i.makeReady();
             settings::set("SYS", "VX", "APID", "NOSUCHKEY");
         },
         "未設定連線字串!", 2},
        {"connection fails",
         [](Installation& i) {
             i.makeReady();
             const QString apid = settings::get("SYS", "VX", "APID");
             settings::set(
                 "VEXOR", "ADOCntStr", apid,
                 i.business->backend() == Backend::Pg
                     ? QString(i.business->connectionString()).replace("Location=", "Location=nosuch_")
                     : "Provider=SQLite;Data Source=" + i.root() + "/nosuch.db;");
         },
         "連線失敗!", 2},
        {"connection fails and a FIFO stands in the error log's place",
         [](Installation& i) {
             i.makeReady();
             settings::set(
                 "VEXOR", "ADOCntStr", settings::get("SYS", "VX", "APID"),
                 i.business->backend() == Backend::Pg
                     ? QString(i.business->connectionString()).replace("Location=", "Location=nosuch_")
                     : "Provider=SQLite;Data Source=" + i.root() + "/nosuch.db;");
             ::mkfifo(QFile::encodeName(i.errFile()).constData(), 0666);
         },
         "連線失敗!", 2},
        {"refused: started without the menu",
         [](Installation& i) {
             i.makeReady();
             for (const char* k : {"VXMENUCNTSTR", "GrpID", "UserID"}) settings::set("SYS", "VX", k, "");
         },
         "程式停止執行", exitcode::Refused},
        {"refused: unknown user",
         [](Installation& i) {
             i.makeReady();
             i.handOver("U99", "G1");
         },
         "程式停止執行", exitcode::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst(GetParam());
        c.setUp(inst);
        const Ending r = run(inst, "box*=Return");
        EXPECT_EQ(r.status, QProcess::NormalExit) << r.log.toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.log.toStdString();
        EXPECT_TRUE(r.log.contains(QString::fromUtf8(c.box))) << r.log.toStdString();
        EXPECT_FALSE(r.log.contains("window: fmSPCQ31")) << r.log.toStdString();
    }
}

TEST_P(ProgramEnds, SecondCopyEndsAtOnceWithoutABox) {
    SPC_REQUIRE_BACKEND(GetParam());
    Installation inst(GetParam());
    inst.makeReady();
    Program first(inst, "fmSPCQ31=;stdin;fmSPCQ31=Alt+Z;box=Y");
    ASSERT_TRUE(first.waitFor("window: fmSPCQ31"));
    const Ending second = run(inst, "box*=Return");
    EXPECT_EQ(second.status, QProcess::NormalExit) << second.log.toStdString();
    EXPECT_EQ(second.exitCode, exitcode::SecondCopy) << second.log.toStdString();
    EXPECT_FALSE(second.log.contains("spcq31keys:")) << second.log.toStdString();
    first.send("go on");
    const Ending r = first.finish();
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.log.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(kExitQuestion)) << r.log.toStdString();
}

// The program holds the database password in clear in its memory: it writes no core dump, whatever
// limit it was started with.
TEST_P(ProgramEnds, ACrashLeavesNoCoreDump) {
    SPC_REQUIRE_BACKEND(GetParam());
    Installation inst(GetParam());
    inst.makeReady();
    Program p(inst, "fmSPCQ31=;stdin", QString(), {}, true);
    ASSERT_TRUE(p.waitFor("window: fmSPCQ31"));
    QFile limits(QString("/proc/%1/limits").arg(p.pid()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    QString core;
    for (const QString& line : QString::fromUtf8(limits.readAll()).split('\n'))
        if (line.startsWith("Max core file size")) core = line.simplified();
    EXPECT_EQ(core, "Max core file size 0 0 bytes");
    ::kill(pid_t(p.pid()), SIGSEGV);
    const Ending r = p.finish();
    // Under AddressSanitizer its own handler reports the signal and ends the program with status 1.
    EXPECT_TRUE(r.status == QProcess::CrashExit || r.exitCode != 0) << r.log.toStdString();
    // Where the kernel writes cores into the working folder (the program folder), none is there.
    QFile pattern("/proc/sys/kernel/core_pattern");
    if (pattern.open(QIODevice::ReadOnly) && pattern.readAll().trimmed() == "core") {
        EXPECT_TRUE(QDir(inst.binDir()).entryList({"core*"}, QDir::Files).isEmpty());
    }
}

// Without a session's runtime folder another user's lock in the shared temporary folder, live or
// left behind, does not stop this user's program.
TEST_P(ProgramEnds, AnotherUsersLockInTheTemporaryFolderStopsNothing) {
    SPC_REQUIRE_BACKEND(GetParam());
    Installation inst(GetParam());
    inst.makeReady();
    QTemporaryDir shared;
    const OtherRunningCopy other;
    ASSERT_TRUE(other.running());
    QFile planted(shared.filePath(QFileInfo(runningCopyLockFile(inst.programFile())).fileName()));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(other.lockText());
    planted.close();
    const Ending r = Program(inst, "fmSPCQ31=Alt+Z;box=Y", QString(), [&](QProcessEnvironment& env) {
                         env.remove("XDG_RUNTIME_DIR");
                         env.insert("TMPDIR", shared.path());
                     }).finish();
    EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains("window: fmSPCQ31")) << r.log.toStdString();
}

SPC_INSTANTIATE_BACKENDS(ProgramEnds);

// A private X server: Xvfb picks a free display and names it on its standard output.
class XServer {
  public:
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) return false;
        p_.start(xvfb, {"-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"});
        QByteArray out;
        while (!out.contains('\n')) {
            if (!p_.waitForReadyRead(30000)) return false;
            out += p_.readAllStandardOutput();
        }
        display_ = ":" + QString::fromLatin1(out.trimmed());
        return true;
    }
    QString display() const { return display_; }
    ~XServer() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.terminate();
        if (!p_.waitForFinished(10000)) {
            p_.kill();
            p_.waitForFinished();
        }
    }

  private:
    QProcess p_;
    QString display_;
};

// The same exit on an X server, with the program on its xcb platform.
TEST(ProgramEndsOnX, ExitQuestionYesEndsWithZero) {
    XServer x;
    if (!x.start()) {
        if (qEnvironmentVariableIsSet("CI")) FAIL() << "Xvfb missing (scripts/install-deps installs it)";
        GTEST_SKIP() << "Xvfb missing";
    }
    Installation inst(Backend::Sqlite);
    inst.makeReady();
    const Ending r = Program(inst, "fmSPCQ31=Alt+Z;box=Y", x.display()).finish();
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.log.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(kExitQuestion)) << r.log.toStdString();
}

namespace {
// Runs an X client to its end and gives its standard output.
QString x11(const QString& display, const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The root window's children from the bottom of the stack to its top.
QStringList stacking(const QString& display) {
    QStringList ids;
    for (const QString& line : x11(display, "xwininfo", {"-root", "-children"}).split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith("0x")) ids << t.section(' ', 0, 0);
    }
    // xwininfo names the top first.
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// Where `window` stands in the stack (-1: not there).
int level(const QStringList& stack, const QString& window) {
    for (int i = 0; i < stack.size(); ++i)
        if (stack[i].toULongLong(nullptr, 16) == window.toULongLong()) return i;
    return -1;
}
}  // namespace

// Started again while it runs, the program's first copy comes to the front: the buyer who started
// it from the menu sees his window instead of nothing.
TEST(ProgramEndsOnX, ASecondStartBringsTheRunningWindowToTheFront) {
    XServer x;
    if (!x.start() || QStandardPaths::findExecutable("xmessage").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "Xvfb, xmessage or xdotool missing (scripts/install-deps)";
        GTEST_SKIP() << "Xvfb, xmessage or xdotool missing";
    }
    Installation inst(Backend::Sqlite);
    inst.makeReady();
    Program first(inst, "fmSPCQ31=;stdin;fmSPCQ31=Alt+Z;box=Y", x.display());
    ASSERT_TRUE(first.waitFor("window: fmSPCQ31"));
    const QString window =
        x11(x.display(), "xdotool", {"search", "--onlyvisible", "--pid", QString::number(first.pid())})
            .split('\n', Qt::SkipEmptyParts)
            .value(0);
    ASSERT_FALSE(window.isEmpty());

    // Another program's window covers the screen.
    QProcess cover;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    cover.setProcessEnvironment(env);
    cover.start("xmessage", {"-geometry", "1600x1200+0+0", "cover"});
    QString covering;
    for (int i = 0; i < 300 && covering.isEmpty(); ++i) {
        covering = x11(x.display(), "xdotool", {"search", "--onlyvisible", "--class", "Xmessage"})
                       .split('\n', Qt::SkipEmptyParts)
                       .value(0);
        if (covering.isEmpty()) QThread::msleep(100);
    }
    ASSERT_FALSE(covering.isEmpty());
    EXPECT_LT(level(stacking(x.display()), window), level(stacking(x.display()), covering));

    const Ending second = Program(inst, "box*=Return", x.display()).finish();
    EXPECT_EQ(second.exitCode, exitcode::SecondCopy) << second.log.toStdString();
    bool front = false;
    for (int i = 0; i < 300 && !front; ++i) {
        const QStringList stack = stacking(x.display());
        front = level(stack, window) > level(stack, covering);
        if (!front) QThread::msleep(100);
    }
    EXPECT_TRUE(front);
    cover.kill();
    cover.waitForFinished();
    first.send("go on");
    const Ending r = first.finish();
    EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
}
