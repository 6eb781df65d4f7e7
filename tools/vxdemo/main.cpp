// vxdemo: builds (or reuses) a demo installation with sample data and starts the program on it
// as a user who may run it.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "support/installation.h"

int main(int argc, char** argv) {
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
    p.addOptions({root, size, program, noStart, catalogue});
    p.process(app);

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

    if (!p.isSet(root)) {
        std::fprintf(stderr, "vxdemo: --root DIR is required\n");
        return 2;
    }
    InstallOptions o;
    o.sizeName = p.value(size).trimmed().toUpper();
    if (!DataSize::fromName(o.sizeName, &o.size)) {
        std::fprintf(stderr, "vxdemo: --size wants S, M or L\n");
        return 2;
    }
    const bool start = !p.isSet(noStart);
    if (start && !displayAvailable()) {
        std::fprintf(stderr, "vxdemo: %s\n", qPrintable(noDisplayAdvice()));
        return 3;
    }
    o.programBinary = p.isSet(program)
                          ? p.value(program)
                          : QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../app/SPCQ31");

    const InstallPaths paths(p.value(root));
    try {
        QElapsedTimer t;
        t.start();
        const InstallReport r = createInstallation(paths, o);
        for (const QString& f : r.created) std::printf("created  %s\n", qPrintable(f));
        for (const QString& f : r.reused) std::printf("reused   %s\n", qPrintable(f));
        std::printf("installation ready in %.1f s (size %s, quotations for %s to %s)\n", t.elapsed() / 1000.0,
                    qPrintable(o.sizeName), qPrintable(nextMonthBegin(o.today).toString("yyyy/MM/dd")),
                    qPrintable(nextMonthEnd(o.today).toString("yyyy/MM/dd")));

        const HandOver h = demoHandOver(paths);
        writeHandOver(h);
        std::printf("handed over user %s (group %s)\n", qPrintable(h.userId), qPrintable(h.grpId));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxdemo: %s\n", e.what());
        return 1;
    }
    if (!start) return 0;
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
