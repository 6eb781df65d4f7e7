/*
 * Reads a supplier's quotation sheet, checks each line against stored items, suppliers,
 * departments and quotations, and writes the accepted lines. take() finds the column heads (or
 * uses the columns given) and the sheet's identity, then makes one line per non-blank row. check()
 * gives each line a status and, where one applies, a reason; counts() tallies the statuses, and
 * writeRefused() writes the refused lines back as a request sheet. write() expects check() to have
 * run: it locks the period, checks again and writes only when nothing has changed since.
 */
#include "quotes/quoteintake.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "data/awardlog.h"
#include "data/codecase.h"
#include "data/quotationintake.h"
#include "quotes/requestsheet.h"

namespace quotes {
namespace {
// POPrice is numeric(18, 4).
constexpr double kPriceLimit = 1e14;
// The longest remark accepted, counted in UTF-16 code units after cleanRemark.
constexpr int kRemarkChars = 255;

// Folds fullwidth digits, point, comma, minus and plus (and the minus sign) to ASCII, and drops
// every space, including the ideographic and no-break spaces. For example, "１，２３４．５" reads as
// "1,234.5".
QString normalizeDigits(const QString& text) {
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            s += QChar(char16_t('0' + (u - 0xFF10)));
        else if (u == 0xFF0E)
            s += '.';
        else if (u == 0xFF0C)
            s += ',';
        else if (u == 0xFF0D || u == 0x2212)
            s += '-';
        else if (u == 0xFF0B)
            s += '+';
        else if (c.isSpace() || u == 0x3000 || u == 0x00A0)
            continue;
        else
            s += c;
    }
    return s;
}

// A remark as the program writes texts into quotation rows: line breaks dropped, commas as blanks,
// blanks at either end trimmed.
QString cleanRemark(const QString& text) {
    QString s = text;
    s.remove('\r').remove('\n').replace(',', ' ');
    return s.trimmed();
}

// A date of the head: text "YYYY/MM/DD" (or with "-"), or a spreadsheet's date serial.
QString storedDate(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    // A number from 1 up to the limit is taken as a day count from the spreadsheet base day.
    const double serial = t.toDouble(&ok);
    if (ok && serial >= 1 && serial < 2958466)
        return QDate(1899, 12, 30).addDays(qint64(serial)).toString(QStringLiteral("yyyy/MM/dd"));
    // Otherwise only the first ten characters are read, so a zero-padded date followed by a time
    // reads as the date alone. Single-digit months and days are accepted, and the result is always
    // zero-padded. Anything else gives an empty string.
    for (const QString& f : {QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-M-d")}) {
        const QDate d = QDate::fromString(t.left(10).trimmed(), f);
        if (d.isValid()) return d.toString(QStringLiteral("yyyy/MM/dd"));
    }
    return {};
}

QString cellAt(const QStringList& row, int col) {
    return col >= 0 && col < row.size() ? row[col] : QString();
}

double rounded(double v) {
    // Rounds to the four decimals the price column keeps: 1.23456 gives 1.2346.
    return std::round(v * 10000.0) / 10000.0;
}
}  // namespace

// Refused, and any value outside the enumeration, reads as 拒絕.
QString statusText(LineStatus s) {
    switch (s) {
        case LineStatus::New:
            return QStringLiteral("新增");
        case LineStatus::Changed:
            return QStringLiteral("變更");
        case LineStatus::Unchanged:
            return QStringLiteral("未變更");
        case LineStatus::Empty:
            return QStringLiteral("空白");
        case LineStatus::Refused:
            break;
    }
    return QStringLiteral("拒絕");
}

// Commas are accepted only as thousands groups and are then removed: "1,234.5" passes, "12,34"
// does not. The rest must be a plain decimal, optionally with an exponent. A value that is not
// finite is classed by its sign. A negative that rounds to zero, such as "-0.00001", is taken as
// 0, and a rounded zero is stored as +0. value is written only on Ok.
PriceRead readPrice(const QString& text, double& value) {
    QString s = normalizeDigits(text);
    if (s.isEmpty()) return PriceRead::Empty;
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    if (s.contains(',')) {
        if (!grouped.match(s).hasMatch()) return PriceRead::NotNumber;
        s.remove(',');
    }
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!plain.match(s).hasMatch()) return PriceRead::NotNumber;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!std::isfinite(v)) return s.startsWith('-') ? PriceRead::Negative : PriceRead::TooLarge;
    if (!ok) return PriceRead::NotNumber;
    if (v < 0 && rounded(v) != 0) return PriceRead::Negative;
    if (std::abs(v) >= kPriceLimit) return PriceRead::TooLarge;
    value = rounded(v) == 0 ? 0.0 : rounded(v);
    return PriceRead::Ok;
}

void QuoteIntake::read(const QString& path, const Identity& given, const Columns& columns) {
    QByteArray bytes;
    const SheetTable t = readFile(path, &bytes);
    fileName_ = QFileInfo(path).fileName();
    // The hash covers the file's raw bytes. It goes into the import record with the file name.
    sha256_ = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    take(t, given, columns);
}

void QuoteIntake::readBytes(const QByteArray& bytes, const QString& fileName, const Identity& given,
                            const Columns& columns) {
    const SheetTable t = quotes::readBytes(bytes, fileName);
    fileName_ = fileName;
    sha256_ = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    take(t, given, columns);
}

// Lines and identity are cleared first, so a refused file leaves no old lines behind.
void QuoteIntake::take(const SheetTable& t, const Identity& given, const Columns& columns) {
    using namespace requestsheet;
    lines_.clear();
    id_ = {};
    recognised_ = false;
    // The row of column heads: the first that has 代號 and 單價.
    int headRow = -1;
    QHash<QString, int> at;
    if (!columns.given()) {
        for (int r = 0; r < int(t.rows.size()) && headRow < 0; ++r) {
            const QStringList& row = t.rows[size_t(r)];
            QHash<QString, int> found;
            for (int c = 0; c < row.size(); ++c) {
                const QString h = row[c].trimmed();
                // Within a row, the first column holding a given head wins.
                if (!h.isEmpty() && !found.contains(h)) found.insert(h, c);
            }
            if (found.contains(kCode) && found.contains(kPrice)) {
                headRow = r;
                at = found;
            }
        }
        if (headRow < 0)
            throw FileRefused(
                QStringLiteral("檔案中找不到「代號」與「單價」欄,請指定代號、單價與備註所在的欄"));
        // recognised_ is set only when heads were found in the file.
        recognised_ = true;
    }

    // What the file says it is to: the workbook's names, else the head's labels.
    QHash<QString, QString> labels;
    // With columns given, headRow stays -1 and no labels are read. A label's value is the cell to
    // its right. On the period row, the end label may appear further along the same row.
    for (int r = 0; r < headRow; ++r) {
        const QStringList& row = t.rows[size_t(r)];
        for (int c = 0; c + 1 < row.size(); ++c) {
            const QString label = row[c].trimmed();
            if (label == kPeriod) {
                labels.insert(kNameDateB, row[c + 1]);
                for (int k = c + 2; k + 1 < row.size(); ++k)
                    if (row[k].trimmed() == kPeriodTo) labels.insert(kNameDateE, row[k + 1]);
            } else if (label == kSheetNo) {
                labels.insert(kNameSheetNo, row[c + 1]);
            } else if (label == kSupplier) {
                labels.insert(kNameSupplier, row[c + 1]);
            } else if (label == kDept) {
                labels.insert(kNameDept, row[c + 1]);
            }
        }
    }
    // Workbook names come before head labels, and a blank result falls back to the given value. A
    // sheet with neither a supplier name nor a supplier label uses given.suppNo.
    const auto said = [&](const QString& name, const QString& fallback) {
        const QString v = t.names.value(name, labels.value(name)).trimmed();
        return v.isEmpty() ? fallback.trimmed() : v;
    };
    id_.sheetNo = said(kNameSheetNo, given.sheetNo);
    id_.suppNo = said(kNameSupplier, given.suppNo);
    id_.deptNo = said(kNameDept, given.deptNo);
    id_.dateB = storedDate(said(kNameDateB, given.dateB));
    id_.dateE = storedDate(said(kNameDateE, given.dateE));

    const int code = columns.given() ? columns.code : at.value(kCode, -1);
    const int price = columns.given() ? columns.price : at.value(kPrice, -1);
    const int remark = columns.given() ? columns.remark : at.value(kRemark, -1);
    // Columns for supplier and department on each line come only from recognised heads. With
    // columns given, `at` is empty, so every line takes the sheet's supplier and department, and
    // name, unit, spec and quantity are blank.
    const int supp = columns.given() ? -1 : at.value(kSupplier, -1);
    const int dept = columns.given() ? -1 : at.value(kDept, -1);
    const int name = at.value(kName, -1), unit = at.value(kUnit, -1), spec = at.value(kSpec, -1),
              qty = at.value(kQuantity, -1);
    remarks_ = remark >= 0;
    // firstRow from the given columns is used as a 0-based row index; fileRow is 1-based.
    const int first = columns.given() ? columns.firstRow : headRow + 1;
    for (int r = std::max(first, 0); r < int(t.rows.size()); ++r) {
        const QStringList& row = t.rows[size_t(r)];
        IntakeLine l;
        l.fileRow = r + 1;
        l.code = cellAt(row, code).trimmed();
        l.priceText = cellAt(row, price).trimmed();
        l.remark = cellAt(row, remark);
        // A row blank in code, price and remark is skipped. A row with only a remark is kept and
        // later refused for its blank code.
        if (l.code.isEmpty() && l.priceText.isEmpty() && l.remark.trimmed().isEmpty()) continue;
        l.name = cellAt(row, name);
        l.unit = cellAt(row, unit);
        l.spec = cellAt(row, spec);
        l.quantity = cellAt(row, qty);
        l.suppNo = cellAt(row, supp).trimmed();
        l.deptNo = cellAt(row, dept).trimmed();
        if (l.suppNo.isEmpty()) l.suppNo = id_.suppNo;
        if (l.deptNo.isEmpty()) l.deptNo = id_.deptNo;
        lines_.push_back(std::move(l));
    }
}

// Lines are matched by codecase::key. Items are fetched in one call; suppliers, departments and
// quotations are fetched on first use and cached for this call. Each line is reset to Refused and
// then refused for the first failing test, in this order: code, item, supplier, department,
// duplicate, price, remark. Lines that pass become New, Changed, Unchanged or Empty. lock is
// passed on to the quotation query.
void QuoteIntake::check(DbConnection& db, bool lock) {
    if (id_.dateB.isEmpty() || id_.dateE.isEmpty())
        throw FileRefused(QStringLiteral("檔案沒有指明報價期間,請在查詢頁輸入報價期間後再匯入"));
    // The dates compare as text, which orders them correctly because storedDate zero-pads every
    // field.
    if (id_.dateB > id_.dateE) throw FileRefused(QStringLiteral("報價期間的起日晚於迄日"));
    QStringList codes;
    QSet<QString> asked;
    for (const IntakeLine& l : lines_) {
        const QString k = codecase::key(ctx_, l.code);
        if (!l.code.isEmpty() && !asked.contains(k)) {
            asked.insert(k);
            codes << l.code;
        }
    }
    const QHash<QString, QString> items = intakesql::itemCodes(ctx_, db, codes);

    // Suppliers and departments as stored ("" when unknown), and the quotations of each pair.
    QHash<QString, QString> supps, depts;
    const auto storedSupp = [&](const QString& code) {
        const QString k = codecase::key(ctx_, code);
        if (auto it = supps.find(k); it != supps.end()) return *it;
        QString stored, nm;
        if (!intakesql::supplier(ctx_, db, code, stored, nm)) stored.clear();
        supps.insert(k, stored);
        // Names are kept only for the sheet's own supplier and department, for the head that
        // writeRefused writes.
        if (codecase::key(ctx_, id_.suppNo) == k) suppName_ = nm;
        return stored;
    };
    const auto storedDept = [&](const QString& code) {
        const QString k = codecase::key(ctx_, code);
        if (auto it = depts.find(k); it != depts.end()) return *it;
        QString stored, nm;
        if (!intakesql::department(ctx_, db, code, stored, nm)) stored.clear();
        depts.insert(k, stored);
        if (codecase::key(ctx_, id_.deptNo) == k) deptName_ = nm;
        return stored;
    };
    QHash<QString, QHash<QString, std::vector<intakesql::Quotation>>> quotes;  // pair -> item -> rows
    const auto quotationsOf = [&](const QString& s,
                                  const QString& d) -> QHash<QString, std::vector<intakesql::Quotation>>& {
        const QString pair = codecase::key(ctx_, s) + '\t' + codecase::key(ctx_, d);
        auto it = quotes.find(pair);
        if (it != quotes.end()) return *it;
        QHash<QString, std::vector<intakesql::Quotation>> byItem;
        // The quotations of one supplier and department pair within the period, grouped by item
        // key and fetched once per pair.
        for (intakesql::Quotation& q : intakesql::quotations(ctx_, db, id_.dateB, id_.dateE, s, d, lock))
            byItem[codecase::key(ctx_, q.stkNo)].push_back(std::move(q));
        return *quotes.insert(pair, std::move(byItem));
    };

    // The same item twice for one supplier and department: every one of them is refused.
    QHash<QString, int> seen;
    const auto lineKey = [&](const IntakeLine& l) {
        return codecase::key(ctx_, l.suppNo) + '\t' + codecase::key(ctx_, l.deptNo) + '\t' +
               codecase::key(ctx_, l.code);
    };
    // Counting covers every line with a code, before any other test, and uses keys, so case
    // variants meet. Two rows with item A for one supplier and department are both refused, while
    // the same item under another department is not.
    for (const IntakeLine& l : lines_)
        if (!l.code.isEmpty()) ++seen[lineKey(l)];

    for (IntakeLine& l : lines_) {
        l.status = LineStatus::Refused;
        l.reason.clear();
        l.rno = 0;
        l.oldPrice = {};
        l.oldRemark.clear();
        const auto refuse = [&l](const QString& why) {
            l.status = LineStatus::Refused;
            l.reason = why;
        };
        if (l.code.isEmpty()) {
            refuse(QStringLiteral("物料代號空白"));
            continue;
        }
        const QString stk = items.value(codecase::key(ctx_, l.code));
        if (stk.isEmpty()) {
            refuse(QStringLiteral("無此物料代號"));
            continue;
        }
        if (l.suppNo.isEmpty()) {
            refuse(QStringLiteral("沒有廠商代號"));
            continue;
        }
        const QString s = storedSupp(l.suppNo);
        if (s.isEmpty()) {
            refuse(QStringLiteral("無此廠商代號"));
            continue;
        }
        if (l.deptNo.isEmpty()) {
            refuse(QStringLiteral("沒有部門別"));
            continue;
        }
        const QString d = storedDept(l.deptNo);
        if (d.isEmpty()) {
            refuse(QStringLiteral("無此部門別"));
            continue;
        }
        if (seen.value(lineKey(l)) > 1) {
            refuse(QStringLiteral("同一檔案中物料重複"));
            continue;
        }
        // From here on the line carries the stored spellings of item, supplier and department,
        // which write() stores.
        l.code = stk;
        l.suppNo = s;
        l.deptNo = d;
        double value = 0;
        switch (readPrice(l.priceText, value)) {
            // A missing price is skipped as Empty, not refused.
            case PriceRead::Empty:
                l.status = LineStatus::Empty;
                l.reason = QStringLiteral("沒有單價,略過");
                continue;
            case PriceRead::NotNumber:
                refuse(QStringLiteral("單價不是數字"));
                continue;
            case PriceRead::Negative:
                refuse(QStringLiteral("單價不可為負數"));
                continue;
            case PriceRead::TooLarge:
                refuse(QStringLiteral("單價超過欄位範圍"));
                continue;
            case PriceRead::Ok:
                break;
        }
        const QString newRemark = cleanRemark(l.remark);
        if (newRemark.size() > kRemarkChars) {
            refuse(QStringLiteral("備註超過 %1 字").arg(kRemarkChars));
            continue;
        }
        l.price = value;
        const std::vector<intakesql::Quotation>& existing =
            quotationsOf(s, d).value(codecase::key(ctx_, stk));
        if (existing.empty()) {
            l.status = LineStatus::New;
            continue;
        }
        // The decided quotation if there is one, else the latest.
        const intakesql::Quotation* q = &existing.back();
        for (const intakesql::Quotation& e : existing)
            if (e.decided) q = &e;
        l.rno = q->rno;
        l.oldPrice = q->price;
        l.oldRemark = q->remark;
        // Prices compare at four decimals, and a stored NULL price never counts as the same.
        // Without a remark column, remarks are not compared.
        const bool samePrice = !q->price.isNull() && rounded(q->price.toDouble()) == value;
        const bool sameRemark = !remarks_ || q->remark.trimmed() == newRemark;
        if (samePrice && sameRemark) {
            l.status = LineStatus::Unchanged;
        } else if (q->decided) {
            refuse(QStringLiteral("此報價已決標,匯入不會變更得標報價"));
        } else {
            l.status = LineStatus::Changed;
        }
    }
}

IntakeCounts QuoteIntake::counts() const {
    IntakeCounts c;
    for (const IntakeLine& l : lines_) {
        switch (l.status) {
            case LineStatus::New:
                ++c.added;
                break;
            case LineStatus::Changed:
                ++c.changed;
                break;
            case LineStatus::Unchanged:
                ++c.unchanged;
                break;
            case LineStatus::Empty:
                ++c.empty;
                break;
            case LineStatus::Refused:
                ++c.refused;
                break;
        }
    }
    return c;
}

// Copies the checked lines, then, inside one transaction, locks the period and checks again with
// the quotations locked. If any line differs in status, row, old price or old remark, the shown
// lines are restored and an error is thrown before anything is written. Otherwise the new rows,
// the price changes and the import records are written in that order, and the transaction is
// committed.
IntakeCounts QuoteIntake::write(DbConnection& db, const QString& userId, const locking::Waiting& waiting,
                                const std::function<bool()>& goOn) {
    const std::vector<IntakeLine> checked = lines_;
    DbTransaction tx(db);
    locking::lockPeriod(ctx_, db, id_.dateB, id_.dateE, false, waiting);
    // Checked again under the lock: what was shown is what is written.
    check(db, true);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const IntakeLine &a = checked[i], &b = lines_[i];
        if (a.status != b.status || a.rno != b.rno || a.oldPrice != b.oldPrice ||
            a.oldRemark != b.oldRemark) {
            lines_ = checked;
            throw AppError(errnum::ProviderError,
                           QStringLiteral("其他使用者已變更這些報價,資料沒有寫入,請重新檢查後再匯入"));
        }
    }
    std::vector<intakesql::NewRow> added;
    std::vector<intakesql::PriceChange> changed;
    std::vector<intakesql::ImportRecord> records;
    for (const IntakeLine& l : lines_) {
        // Without a remark column, the stored remark is kept. A new line has no stored remark, so
        // its remark is empty.
        const QString remark = remarks_ ? cleanRemark(l.remark) : l.oldRemark;
        if (l.status == LineStatus::New) {
            intakesql::NewRow r;
            // The sheet number is cut to 20 characters.
            r.poNo = id_.sheetNo.left(20);
            r.dateB = id_.dateB;
            r.dateE = id_.dateE;
            r.suppNo = l.suppNo;
            r.stkNo = l.code;
            r.deptNo = l.deptNo;
            r.remark = remark;
            r.userId = userId;
            r.price = l.price;
            bool ok = false;
            const double q = l.quantity.trimmed().toDouble(&ok);
            // The quantity is optional: it is stored only when it reads as a finite number within
            // the price limit, rounded to four decimals.
            if (ok && std::isfinite(q) && std::abs(q) < kPriceLimit) r.quantity = rounded(q);
            added.push_back(r);
            records.push_back({l.suppNo, l.deptNo, l.code, r.poNo, 0, {}, l.price, {}, remark});
        } else if (l.status == LineStatus::Changed) {
            changed.push_back({l.rno, l.price, remark});
            records.push_back({l.suppNo, l.deptNo, l.code, id_.sheetNo.left(20), l.rno, l.oldPrice, l.price,
                               l.oldRemark, remark});
        }
    }
    intakesql::insertRows(ctx_, db, added, goOn);
    intakesql::changeRows(ctx_, db, changed, goOn);
    intakesql::appendRecords(ctx_, db, {userId, fileName_, sha256_, id_.dateB, id_.dateE}, records, goOn);
    // The award log is told only when something was added or changed.
    if (!records.empty()) awardlog::notifyChange(ctx_, db, id_.dateB, id_.dateE);
    locking::commit(ctx_, tx, waiting);
    IntakeCounts c = counts();
    return c;
}

// Writes the refused lines back with their file texts (the price as typed, the remark uncleaned)
// and their reasons. The code is the stored spelling only for lines refused after the item,
// supplier and department were resolved.
void QuoteIntake::writeRefused(const QString& path) const {
    requestsheet::Head h;
    h.site = ctx_.gvCustName;
    h.sheetNo = id_.sheetNo;
    h.suppNo = id_.suppNo;
    h.suppName = suppName_;
    h.dateB = id_.dateB;
    h.dateE = id_.dateE;
    h.deptNo = id_.deptNo;
    h.deptName = deptName_;
    std::vector<requestsheet::Row> rows;
    for (const IntakeLine& l : lines_)
        if (l.status == LineStatus::Refused)
            rows.push_back({l.code, l.name, l.unit, l.spec, l.quantity, l.priceText, l.remark, l.reason});
    requestsheet::write(path, h, rows, true);
}

}  // namespace quotes
