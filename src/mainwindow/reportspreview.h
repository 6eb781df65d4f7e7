#pragma once
// The report buttons make a report value and show it in the preview window, which follows it.
#include "compare/reports.h"
#include "preview/frmprintsign.h"
#include "report/report.h"
