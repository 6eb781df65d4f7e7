/*
 * Gives Qt's standard dialogs Traditional Chinese text by installing two translators on the
 * running application: Qt's own qtbase_zh_TW file and a small fixed table for texts that file
 * lacks. The table translator returns empty text for anything it does not hold, so Qt keeps
 * looking in its other translators. installQtChinese needs an existing application object, and
 * both translators become its children so that a second call can find them.
 */
#include "platform/qtchinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <cstring>

namespace {
// One table row: the Qt context, the English source text and the Chinese text in UTF-8.
struct Text {
    const char* context;
    const char* source;
    const char* chinese;
};

// Texts of the standard dialogs that qtbase_zh_TW (Qt 6.4) leaves in English.
constexpr Text kSupplement[] = {
    {"QAbstractFileIconProvider", "Drive", "磁碟機"},
    {"QAbstractFileIconProvider", "Folder", "資料夾"},
    {"QAbstractFileIconProvider", "File Folder", "檔案資料夾"},
    {"QPrintSettingsOutput", "Double Sided Printing", "雙面列印"},
    {"QPrintSettingsOutput", "Long side binding", "長邊裝訂"},
    {"QPrintSettingsOutput", "Short side binding", "短邊裝訂"},
    {"QPrintSettingsOutput", "Off", "關閉"},
    {"QUnixPrintWidget", "&Properties", "內容(&R)"},
    {"QPageSize", "Letter Extra", "Letter 加大"},
    {"QPageSize", "Letter Plus", "Letter 加長"},
    {"QPageSize", "Letter Small", "Letter 小型"},
    {"QPageSize", "Legal Extra", "Legal 加大"},
    {"QPageSize", "Tabloid Extra", "Tabloid 加大"},
    {"QPageSize", "Statement", "報表紙 (Statement)"},
    {"QPageSize", "Quarto", "四開 (Quarto)"},
};
}  // namespace

// Disambiguation and count are ignored. Context and source must both match byte for byte, so
// "QPageSize" with "Quarto" finds a row and any other pair gives empty text.
QString QtChineseSupplement::translate(const char* context, const char* sourceText, const char*, int) const {
    if (!context || !sourceText) return {};
    for (const Text& t : kSupplement)
        if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, sourceText) == 0)
            return QString::fromUtf8(t.chinese);
    return {};
}

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installQtChinese() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // Once per application: both translators are its children.
    if (app->findChild<QtChineseSupplement*>(QString(), Qt::FindDirectChildrenOnly))
        return app->findChild<QTranslator*>(QStringLiteral("qtbase_zh_TW"), Qt::FindDirectChildrenOnly);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    // Installed first, asked last: Qt's own translation wins where it has a text.
    auto* supplement = new QtChineseSupplement(app);
    QCoreApplication::installTranslator(supplement);
    auto* qt = new QTranslator(app);
    qt->setObjectName(QStringLiteral("qtbase_zh_TW"));
    // After a failed load the supplement and the locale stay in place. A later call takes the
    // early return and again gives false, since the unnamed supplement never matches the name
    // "qtbase_zh_TW".
    if (!qt->load(QStringLiteral("qtbase_zh_TW"), qtTranslationsFolder())) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}
