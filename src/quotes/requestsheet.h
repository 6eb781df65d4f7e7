#pragma once
#include <QString>
#include <functional>
#include <vector>

#include "data/context.h"
#include "data/criteriavalue.h"

// The request sheet to a supplier (詢價單): a head that says whose and which it is, then one row per
// item with the cells the supplier fills (單價, 備註). As a spreadsheet it is protected without a
// password with only those cells open, the prices taking numbers of at least 0, and workbook names
// on the head's cells, so that the answer names its supplier, period and department itself. The
// same rows go out as CSV for suppliers without a spreadsheet program, and the refused rows of an
// answer go back in this layout with a 錯誤 column.
namespace requestsheet {

// The head's labels (each followed by its value in the next cell) and the rows' column heads.
inline const QString kSheetNo = QStringLiteral("詢價單號");
inline const QString kSupplier = QStringLiteral("廠商代號");
inline const QString kSupplierName = QStringLiteral("廠商名稱");
inline const QString kPeriod = QStringLiteral("報價期間");
inline const QString kPeriodTo = QStringLiteral("至");
inline const QString kDept = QStringLiteral("部門別");
inline const QString kDeptName = QStringLiteral("部門名稱");
inline const QString kReplyBy = QStringLiteral("回覆期限");
inline const QString kCode = QStringLiteral("代號");
inline const QString kName = QStringLiteral("物料名稱");
inline const QString kUnit = QStringLiteral("單位");
inline const QString kSpec = QStringLiteral("規格");
inline const QString kQuantity = QStringLiteral("數量");
inline const QString kPrice = QStringLiteral("單價");
inline const QString kRemark = QStringLiteral("備註");
inline const QString kError = QStringLiteral("錯誤");
// The workbook names of the head's values.
inline const QString kNameSheetNo = QStringLiteral("SPC_SheetNo");
inline const QString kNameSupplier = QStringLiteral("SPC_SuppNo");
inline const QString kNameDateB = QStringLiteral("SPC_DateB");
inline const QString kNameDateE = QStringLiteral("SPC_DateE");
inline const QString kNameDept = QStringLiteral("SPC_DeptNo");

struct Head {
    QString site, sheetNo, suppNo, suppName, dateB, dateE, deptNo, deptName, replyBy;  // dates YYYY/MM/DD
};
struct Row {
    QString code, name, unit, spec, quantity, price, remark, error;
};

// The sheet as a spreadsheet or as CSV (UTF-8 with its mark), by the path's suffix (.csv: CSV).
// `errors` adds the 錯誤 column. Throws AppError when the file cannot be written.
void write(const QString& path, const Head& head, const std::vector<Row>& rows, bool errors = false);

// A file name of a sheet: its supplier, department and period, without characters a folder refuses.
QString fileName(const Head& head, const QString& suffix);

// Request sheets for the criteria's items, one per supplier (the entered ones, every supplier when
// none is entered), each as .xlsx and .csv in `folder`. Sheet numbers are "Q", the time and a
// running number. `progress` is told each sheet done and answers false to stop. Throws AppError.
struct RequestRun {
    int sheets = 0, items = 0;
    QStringList files;
    bool cancelled = false;
};
RequestRun makeRequests(const DataContext& ctx, DbConnection& db, const CriteriaValue& c,
                        const QString& folder, const QString& replyBy,
                        const std::function<bool(int done, int total)>& progress = {});

}  // namespace requestsheet
