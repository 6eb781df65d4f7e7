#pragma once
#include <QColor>
#include <QFile>
#include <QString>

#include "report/report.h"

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small report with what a spreadsheet can get wrong: codes with leading zeros, a text that looks
// like a formula, prices with decimals, a date column, a line kept off the CSV, two tables.
inline void writeTypedReport(Report& r) {
    r.setTitle("型別測試");
    r.setCsvColumns(5);
    r.setOrientation(Orientation::Landscape);
    r.setFontSize(12);
    r.addLine("期間:20240201-20240229");
    r.addLine("部門別:S1", false);
    ReportTable t;
    t.titleShade = QColor(255, 255, 0);
    t.columns = {{"代號", {TextAlign::Left, 900}, CellKind::Text, {}},
                 {"物料名稱", {TextAlign::Left, 2500}, CellKind::Text, {}},
                 {"單價", {TextAlign::Right, 900}, CellKind::Number, "#,##0.00"},
                 {"報價日", {TextAlign::Left, 1200}, CellKind::Date, {}}};
    r.addTable(t);
    r.addRow({"00123", "=SUM(A1:A3)", "12.5", "2024/02/01"});
    r.addRow({"007", "螺絲, \"大\"", "", "20240229"});
    r.addRow({"A01", "-負號", "-3", "不是日期"});
    r.addGap(200);
    r.addLine("供應廠商:V0002");
    r.addTable(t);
    r.addRow({"0999", "華司", "1000000.25", ""});
    r.end();
}
