#include <QApplication>

#include "compare/fmspcq31.h"
#include "platform/qtchinese.h"
#include "platform/twips.h"
#include "startup/bmmain.h"
#include "startup/globals.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installQtChinese();
    installFontSubstitutions();
    return Main(argc, argv, [] { return new fmSPCQ31(gv()); });
}
