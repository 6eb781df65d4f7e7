#pragma once
#include <QString>
#include <QTranslator>

// Qt's own texts (standard buttons, file, print and message dialogs) in Traditional Chinese, so that
// no English appears around the program's own texts. Qt's translation (qtbase_zh_TW of
// qt6-translations-l10n) comes first; a few texts it leaves out are supplied here.
class QtChineseSupplement : public QTranslator {
  public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Installs both translators on the running application (once) and makes Taiwan's locale the default,
// so that dates and sizes in the standard dialogs read the same way. Returns false when Qt's
// translation file is not installed (the supplement is installed all the same).
bool installQtChinese();
// Where Qt's translation was looked for.
QString qtTranslationsFolder();
