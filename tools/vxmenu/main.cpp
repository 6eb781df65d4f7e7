// vxmenu: does what the suite's menu does before it starts a program: stores the program's
// connection (password enciphered with the installation's PwdKey) and hands over the user.
// Without arguments it shows a sign-in window; with arguments it works from the command line.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

#include "platform/appicon.h"
#include "platform/qtchinese.h"
#include "platform/sysinfo.h"
#include "platform/twips.h"
#include "support/installation.h"
#include "support/signinwindow.h"

namespace {
// Stores a program's database connection and the user to hand over, then starts that program, or
// shows a sign-in window when run without arguments. main disables core dumps first, because the
// process holds the database password. It then reads the options and fills a HandOver in a fixed
// order: connection string, password, PwdKey, menu connection, user and group. It checks the key's
// length and calls writeHandOver, and only after that checks the program file and the display and
// calls startProgram. Exit codes are 0 for success, 1 for a missing or unstartable program or a
// rejected window, 2 for bad arguments and 3 when no display is available.
int signInWindow(int argc, char** argv) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "vxmenu: %s\n", qPrintable(noDisplayAdvice()));
        return 3;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("vxmenu");
    installQtChinese();
    installProgramIcon();
    installFontSubstitutions();
    SignInWindow w(QCoreApplication::applicationDirPath());
    return w.exec() == QDialog::Accepted ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    // It holds the database password.
    sysinfo::disableCoreDumps();
    // argc of 1 means no arguments at all; the window path builds its own QApplication, so this
    // branch must come before the QCoreApplication below.
    if (argc == 1) return signInWindow(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vxmenu");
    QCommandLineParser p;
    p.setApplicationDescription(
        "Stores the connection of a program and the logged-in user in the per-user settings store, the way "
        "the suite's menu does, and starts the program. Without any argument it shows a sign-in window.");
    p.addHelpOption();
    const QCommandLineOption root(
        "root", "Installation folder (holds BIN, DAT, LOG); gives the defaults below.", "dir");
    const QCommandLineOption cnt("cnt",
                                 "Connection string of the business database (OLE DB form). "
                                 "Default: the installation's SQLite database.",
                                 "string");
    const QCommandLineOption pw("password",
                                "Database password (stored enciphered). Default: SPC_DB_PASSWORD, a "
                                "Password= of --cnt, else the demo's. A password on the command line is "
                                "visible to other local users (ps): prefer SPC_DB_PASSWORD or "
                                "--password-stdin.",
                                "password");
    const QCommandLineOption pwStdin("password-stdin",
                                     "Read the database password from the first line of standard input.");
    const QCommandLineOption menu("menu-cnt", "Connection string of the menu database (users and rights).",
                                  "string");
    const QCommandLineOption user("user", "User to hand over (default U01).", "id", demoUser());
    // The program reads the user's group from his record in the menu database; a group given here
    // is handed over for the suite's other programs only.
    QCommandLineOption group("group", "Ignored by SPCQ31: the user's group comes from the menu database.",
                             "id");
    // The option is hidden but still registered, so callers that pass --group are not rejected as
    // giving an unknown option.
    group.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption apid("apid", "Key under which the connection is stored (default SPCQ31).", "key",
                                  "SPCQ31");
    const QCommandLineOption key("key", "Six-character PwdKey (default: [PARAM] PwdKey of the installation).",
                                 "key");
    const QCommandLineOption program("program", "Program to start (default <root>/BIN/SPCQ31).", "file");
    const QCommandLineOption noStart("no-start", "Only write the settings; do not start the program.");
    p.addOptions({root, cnt, pw, pwStdin, menu, user, group, apid, key, program, noStart});
    p.process(app);

    const bool haveRoot = p.isSet(root);
    // Without --root the paths are based on "." and are used only for the default program and the
    // key error message, because the check below requires --cnt, --menu-cnt and --key.
    const InstallPaths paths(haveRoot ? p.value(root) : QString("."));
    if (!haveRoot && (!p.isSet(cnt) || !p.isSet(key) || !p.isSet(menu))) {
        std::fprintf(stderr, "vxmenu: give --root, or all of --cnt, --menu-cnt and --key\n");
        return 2;
    }

    HandOver h;
    h.apid = p.value(apid);
    // The demo password is a fallback only when --root is given; splitPassword receives it by
    // pointer, and the stored connection string is what splitPassword returns.
    QString password = haveRoot ? demoDbPassword() : QString();
    h.cntStr = splitPassword(p.isSet(cnt) ? p.value(cnt) : paths.businessCntStr(), &password);
    // Priority is standard input, then --password, then SPC_DB_PASSWORD, then whatever password
    // holds after splitPassword; only the first line of input is read, so empty input gives an
    // empty password.
    if (p.isSet(pwStdin)) {
        QTextStream in(stdin);
        h.password = in.readLine();
    } else if (p.isSet(pw)) {
        h.password = p.value(pw);
    } else if (qEnvironmentVariableIsSet("SPC_DB_PASSWORD")) {
        h.password = qEnvironmentVariable("SPC_DB_PASSWORD");
    } else {
        h.password = password;
    }
    h.pwdKey = p.isSet(key) ? p.value(key) : installationPwdKey(paths);
    h.menuCntStr = p.isSet(menu) ? p.value(menu) : paths.menuCntStr();
    h.userId = p.value(user);
    h.grpId = p.value(group);
    if (p.isSet(group))
        std::fprintf(stderr,
                     "vxmenu: --group is not used: SPCQ31 takes the group from the user's record in "
                     "the menu database\n");
    // The key is checked after it is chosen, so a --key of the wrong length also fails here,
    // although the message names the installation's parameter file.
    if (h.pwdKey.size() != 6) {
        std::fprintf(stderr, "vxmenu: the password key must have six characters (PwdKey of %s)\n",
                     qPrintable(paths.paramFile()));
        return 2;
    }
    // The settings are written before the program and the display are checked, so they are stored
    // even when the start fails afterwards.
    writeHandOver(h);
    std::printf("vxmenu: user %s handed over for %s\n", qPrintable(h.userId), qPrintable(h.apid));
    if (p.isSet(noStart)) return 0;

    const QString file = p.isSet(program) ? p.value(program) : paths.program();
    // isExecutable is also false for a file that does not exist, which gives the "no program"
    // error.
    if (!QFileInfo(file).isExecutable()) {
        std::fprintf(stderr, "vxmenu: no program at %s\n", qPrintable(file));
        return 1;
    }
    if (!displayAvailable()) {
        std::fprintf(stderr, "vxmenu: %s\n", qPrintable(noDisplayAdvice()));
        return 3;
    }
    if (!startProgram(file)) {
        std::fprintf(stderr, "vxmenu: could not start %s\n", qPrintable(file));
        return 1;
    }
    std::printf("vxmenu: started %s\n", qPrintable(file));
    return 0;
}
