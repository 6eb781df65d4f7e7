#pragma once
#include "compare/reports.h"
#include "preview/frmprintsign.h"

// The preview window as the place a report writes to.
class PreviewTarget : public ReportTarget {
  public:
    explicit PreviewTarget(frmPrintSign& frm) : frm_(frm) {}
    void setHeader(const QString& title) override { frm_.fvHeader = title; }
    void resetPage(int bufferColumns) override { frm_.ResetPage(bufferColumns); }
    ReportDocument& doc() override { return frm_.vsp(); }
    void addFGLine(const QString& line) override { frm_.AddFGLine(line); }

  private:
    frmPrintSign& frm_;
};
