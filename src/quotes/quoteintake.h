#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "data/context.h"
#include "data/locking.h"
#include "quotes/sheetreader.h"

// A supplier's answer read back into the quotation table: every row checked before anything is
// written (new, changed, unchanged, empty or refused with its reason), then all of them written in
// one transaction under the period lock, with a record of what each price was before and after.
namespace quotes {

enum class LineStatus { New, Changed, Unchanged, Empty, Refused };
QString statusText(LineStatus s);  // 新增, 變更, 未變更, 空白, 拒絕

struct IntakeLine {
    int fileRow = 0;  // the row in the file, from 1
    QString code, name, unit, spec, quantity, priceText, remark;
    QString suppNo, deptNo;  // as stored once checked
    LineStatus status = LineStatus::Refused;
    QString reason;
    double price = 0;
    qint64 rno = 0;     // the quotation changed or left as it is
    QVariant oldPrice;  // NULL when it had none (or is new)
    QString oldRemark;
};

// Which columns (from 0) of a file that is not a request sheet hold the item code, the price and the
// remark (-1: none), and the first row (from 0) of quotations.
struct Columns {
    int code = -1, price = -1, remark = -1;
    int firstRow = 0;
    bool given() const { return code >= 0 && price >= 0; }
};

// What an answer is to: its sheet number, supplier, period ("YYYY/MM/DD") and department.
struct Identity {
    QString sheetNo, suppNo, dateB, dateE, deptNo;
};

struct IntakeCounts {
    int added = 0, changed = 0, unchanged = 0, empty = 0, refused = 0;
};

// A number as a supplier writes it: full-width digits, blanks and thousands separators allowed.
enum class PriceRead { Ok, Empty, NotNumber, Negative, TooLarge };
PriceRead readPrice(const QString& text, double& value);

class QuoteIntake {
  public:
    explicit QuoteIntake(DataContext& ctx) : ctx_(ctx) {}

    // Reads a file (throws FileRefused): a request sheet or its CSV finds its own columns and says
    // what it is to; `given` fills what the file does not say; `columns` reads any other file.
    void read(const QString& path, const Identity& given = {}, const Columns& columns = {});
    void readBytes(const QByteArray& bytes, const QString& fileName, const Identity& given = {},
                   const Columns& columns = {});
    const Identity& identity() const { return id_; }
    const QString& fileName() const { return fileName_; }
    const QString& sha256() const { return sha256_; }
    // Whether the file is a request sheet (or holds its column heads).
    bool recognised() const { return recognised_; }

    // Checks every line against the database, reading its quotations (locked when `lock`).
    // Throws FileRefused when the file lacks its period, or its supplier or department.
    void check(DbConnection& db, bool lock = false);
    const std::vector<IntakeLine>& lines() const { return lines_; }
    IntakeCounts counts() const;

    // Writes the new and changed lines in one transaction under the period lock, after checking
    // again: throws (nothing written) when another user changed them since, or when `goOn` answers
    // false. On PostgreSQL the other grids of the period are told at commit.
    IntakeCounts write(DbConnection& db, const QString& userId, const locking::Waiting& waiting = {},
                       const std::function<bool()>& goOn = {});

    // The refused lines in the request's layout with a 錯誤 column (.xlsx, or CSV by the suffix).
    void writeRefused(const QString& path) const;

  private:
    void take(const SheetTable& t, const Identity& given, const Columns& columns);

    DataContext& ctx_;
    Identity id_;
    QString fileName_, sha256_, suppName_, deptName_;
    bool recognised_ = false, remarks_ = false;
    std::vector<IntakeLine> lines_;
};

}  // namespace quotes
