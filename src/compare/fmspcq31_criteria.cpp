#include <QLineEdit>

#include "compare/fmspcq31.h"
#include "startup/globals.h"

void fmSPCQ31::setupCriteria() {}

bool fmSPCQ31::DataCheck() {
    try {
        if (txtPODateB->text().trimmed().isEmpty()) {
            showStatus("請指定報價有效日期起日");
            return false;
        }
        if (txtPODateE->text().trimmed().isEmpty()) {
            showStatus("請指定報價有效日期迄日");
            return false;
        }
        return true;
    } catch (...) {
        errorlog::show(g_.gvErrFile, g_.programTitle, "DataCheck",
                       errorlog::fromException(std::current_exception()));
        return false;
    }
}
