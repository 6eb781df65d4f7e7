/*
 * Works out the preview's file and zoom choices without a window: start folders, print file names,
 * save dialog types, zoom steps and the page caption. Each result depends only on its arguments,
 * except the one-argument csvStartFolder, which reads the documents and home folders from the
 * system.
 */
#include "preview/previewhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <iterator>

// Candidates are tried in order, and one counts only when it is non-empty and names an existing
// directory. The home folder is returned without a check.
QString csvStartFolder(const QString& lastFolder, const QString& documents, const QString& home) {
    for (const QString& f : {lastFolder, documents})
        if (!f.isEmpty() && QFileInfo(f).isDir()) return f;
    return home;
}

QString csvStartFolder(const QString& lastFolder) {
    return csvStartFolder(lastFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                          QDir::homePath());
}

QString printFileProposal(const QString& lastFolder, const QString& documents, const QString& home,
                          const QString& docName) {
    QString name = docName.trimmed();
    // Trimming comes first, then separators and control characters become "_": "A/B 報表" becomes
    // "A_B 報表".
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
    // A name of "." or ".." would point at a folder rather than a file, so it gets the default
    // name as well.
    if (name.isEmpty() || name == "." || name == "..") name = QStringLiteral("報表輸出");
    return QDir(csvStartFolder(lastFolder, documents, home)).filePath(name + ".pdf");
}

QString withCsvSuffix(const QString& path) {
    // Only a missing suffix counts, so "out.txt" stays as it is and "out" becomes "out.csv".
    return QFileInfo(path).suffix().isEmpty() ? path + ".csv" : path;
}

QStringList saveFilters(bool allTypes) {
    QStringList f{QStringLiteral("csv檔案(*.csv)")};
    if (allTypes) f << QStringLiteral("Excel檔案(*.xlsx)") << QStringLiteral("PDF檔案(*.pdf)");
    f << QStringLiteral("所有檔案(*)");
    return f;
}

QString suffixOfFilter(const QString& filter) {
    // The pattern inside the filter text is matched, not its label, so "所有檔案(*)" falls through to
    // csv.
    if (filter.contains(QLatin1String("*.xlsx"))) return QStringLiteral("xlsx");
    if (filter.contains(QLatin1String("*.pdf"))) return QStringLiteral("pdf");
    return QStringLiteral("csv");
}

int zoomStep(double percent, int direction) {
    // The 0.5 margin stops a scale already on a step from counting as below or above that step.
    // Stepping in from 80 gives 90, and so does stepping in from 79.6, since 80 is not above 80.1.
    // Stepping out from 80 gives 75. At the ends the scale clamps: in from 400 stays 400, and out
    // from 25 stays 25.
    static constexpr int kSteps[] = {25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
    if (direction > 0) {
        for (int z : kSteps)
            if (z > percent + 0.5) return z;
        return kSteps[std::size(kSteps) - 1];
    }
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
        if (*it < percent - 0.5) return *it;
    return kSteps[0];
}

QString pageOfText(int page, int pages) {
    return pages > 0 ? QStringLiteral("第 %1 頁 / 共 %2 頁").arg(page).arg(pages) : QString();
}
