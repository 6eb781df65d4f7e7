#include "compare/comparison.h"

#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "data/codecase.h"
#include "data/conversions.h"
#include "platform/errorlog.h"

namespace {
const QString kY = QStringLiteral("Y");

// Flags are compared in upper case; the common values share one string.
QString flagOf(const QString& s) {
    if (s.isEmpty()) return {};
    const QString up = s.toUpper();
    return up == kY ? kY : up;
}

QString textOf(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

constexpr qint64 kPulseEvery = 2048;
}  // namespace

QString cellKey(int row, int col) {
    return QString::number(row).rightJustified(6, '0') + "-" + QString::number(col).rightJustified(3, '0');
}

QString Quotation::position() const {
    return cellKey(row, col);
}

Comparison::Comparison(DataContext& ctx) : ctx_(ctx) {
    for (const char* h : {"代號", "物料名稱", "單位", "規格"}) cols_.push_back({QString::fromUtf8(h)});
}

// ---- the grid as shown ----

const Comparison::Cell* Comparison::cell(int row, int col) const {
    if (row < 1 || row > int(items_.size())) return nullptr;
    const auto& cells = items_[row - 1].cells;
    const auto it =
        std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

QString Comparison::text(int row, int col) const {
    if (row == 0) return col < cols() ? cols_[col].head : QString();
    if (row < 1 || row > int(items_.size())) return {};
    const Item& it = items_[row - 1];
    switch (col) {
        case ColCode:
            return it.code;
        case ColName:
            return it.name;
        case ColUnit:
            return it.unit;
        case ColSpec:
            return it.spec;
        default:
            break;
    }
    if (col == fvWinnerCol_ && fvWinnerCol_ > 0) return it.winner;
    const Cell* c = cell(row, col);
    return c ? quotes_[c->lastQuote].price : QString();
}

void Comparison::placePrice(int row, int col, int quote) {
    auto& cells = items_[row - 1].cells;
    auto it =
        std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    if (it == cells.end() || it->col != col) it = cells.insert(it, Cell{col, quote, quote, true, 0});
    it->lastQuote = quote;
    // The automatic decision reads the cell's text as a number; read it once here.
    const QString t = quotes_[quote].price.trimmed();
    it->blank = t.isEmpty() || !quotes_[quote].priced;
    it->value = it->blank ? 0 : leadingNumber(t);
}

void Comparison::clearRowsToHead() {
    items_.clear();
    items_.shrink_to_fit();
    itemRow_.clear();
}

void Comparison::pulse(qint64 done, qint64 total) {
    if (progress_ && done % kPulseEvery == 0) progress_(done, total);
}

void Comparison::say(const QString& msg) const {
    if (status_) status_(msg);
}

void Comparison::noteFailure(const QString& proc) {
    failures_.push_back({proc, errorlog::fromException(std::current_exception())});
}

// ---- the build ----

bool Comparison::build(const CriteriaValue& c, bool showAllSuppliers) {
    criteria_ = c;
    failures_.clear();
    Add_fgSupp(c);
    if (fvSuppCount_ > 0 && c.stkNoB.isEmpty() && c.stkNoE.isEmpty() && c.lType.isEmpty()) {
        if (!GetData(c)) {
            say(QStringLiteral("無報價資料"));
            return true;
        }
    } else {
        if (!SetSTKList(c)) {
            say(QStringLiteral("在設定的條件下沒有任何物料可供比價"));
            return true;
        }
        if (!GetPOData(c)) return false;
    }
    if (!SetGrid()) return false;
    DataFill();
    showOtherSuppliers(showAllSuppliers);
    return false;
}

void Comparison::clearWorkingTables() {
    supp_.clear();
    suppIndex_.clear();
    quotes_.clear();
}

void Comparison::Add_fgSupp(const CriteriaValue& c) {
    supp_.clear();
    suppIndex_.clear();
    fvSuppCount_ = 0;
    for (int i = 0; i < 5; ++i) {
        const QString& code = c.suppNo[i];
        QString name = c.suppName[i];
        if (code.isEmpty()) continue;
        if (name.isEmpty()) name = code;
        const QString key = codecase::key(ctx_, code);
        if (!suppIndex_.contains(key)) suppIndex_.insert(key, int(supp_.size()));
        supp_.push_back({code, name, QString::number(supp_.size() + 4)});
        ++fvSuppCount_;
    }
}

QString Comparison::periodWhere(const CriteriaValue& c) const {
    QString w = " where PODateB =  " + QuotDate(ctx_, c.storedB()) +
                "   And PODateE =  " + QuotDate(ctx_, c.storedE());
    if (!c.deptNo.isEmpty()) w += "   And " + codecase::equals(ctx_, "Deptno", c.deptNo);
    return w;
}

QString Comparison::dataSql(const CriteriaValue& c) const {
    QStringList codes;
    for (const auto& s : supp_) codes << s.code;
    return QString("select rno , stkno , suppno , poprice , BestBuy from supp_po ") + periodWhere(c) +
           "   And " + codecase::in(ctx_, "SuppNo", codes) + " order by stkno , suppno , rno ";
}

QString Comparison::stkListSql(const CriteriaValue& c) const {
    QString sql = QString("Select STKNo , STKName , Unit , STKDscp From STK ") + " Where 1 = 1 ";
    if (!c.stkNoB.isEmpty()) sql += " And " + codecase::compare(ctx_, "STKNo", ">=", c.stkNoB);
    if (!c.stkNoE.isEmpty()) sql += " And " + codecase::compare(ctx_, "STKNo", "<=", c.stkNoE);
    if (!c.lType.isEmpty()) sql += " And " + codecase::equals(ctx_, "LTYPE", c.lType);
    return sql + " order by stkno , stkname ";
}

QString Comparison::poDataSql(const CriteriaValue& c) const {
    // SQLite would otherwise walk the whole supplier index for the order and look every row of every
    // period up; "+" keeps the order and collation but lets it read the period through its index.
    // The row number last: quotations sharing a cell come in one order on every database.
    const bool sqlite = ctx_.gvConn && ctx_.gvConn->driverName() == QLatin1String("QSQLITE");
    return QString("select rno , stkno , suppno , poprice , BestBuy from supp_po ") + periodWhere(c) +
           (sqlite ? " order by +suppno , stkno , rno " : " order by suppno , stkno , rno ");
}

bool Comparison::GetData(const CriteriaValue& c) {
    try {
        clearRowsToHead();
        cols_.resize(FirstSuppCol);
        quotes_.clear();
        if (supp_.empty()) return false;
        ctx_.gvSQL = dataSql(c);
        Recordset rs = ctx_.conn().query(ctx_.gvSQL.toString());
        if (rs.eof()) return false;
        std::vector<int> newRows;
        qint64 n = 0;
        for (; !rs.eof(); rs.moveNext()) {
            const double rno = numericValue(rs.value(0));
            const QString stkNo = textOf(rs.value(1));
            const QString suppNo = textOf(rs.value(2));
            const QVariant poPrice = rs.value(3);
            const QString price = plainNumber(numericValue(poPrice));
            const QString bestBuy = flagOf(textOf(rs.value(4)));
            const QString key = codecase::key(ctx_, stkNo);
            int row = itemRow_.value(key, 0);
            if (row == 0) {
                Item it;
                it.code = stkNo;
                items_.push_back(std::move(it));
                row = int(items_.size());
                itemRow_.insert(key, row);
                newRows.push_back(row);
            }
            AddPOdata(row, rno, suppNo, price, bestBuy, items_[row - 1].code, !poPrice.isNull());
            pulse(++n);
        }
        fillItemFields(newRows);
        return true;
    } catch (...) {
        noteFailure("GetData");
        return false;
    }
}

// The item master fields of the new rows, as the item look-up would give them one by one: the code
// matched with blanks trimmed and, where the database compares so, without regard to case.
void Comparison::fillItemFields(std::vector<int>& rowsToFill) {
    try {
        constexpr size_t kBatch = 500;
        for (size_t from = 0; from < rowsToFill.size(); from += kBatch) {
            const size_t to = std::min(rowsToFill.size(), from + kBatch);
            QStringList codes;
            for (size_t i = from; i < to; ++i) codes << items_[rowsToFill[i] - 1].code;
            ctx_.gvSQL = QString("Select STKNo , STKName , Unit , STKDscp From STK ") + " Where " +
                         codecase::in(ctx_, "STKNo", codes);
            QHash<QString, int> found;  // key -> first row of the answer
            struct Fields {
                QString name, unit, spec;
            };
            std::vector<Fields> fields;
            for (Recordset rs = ctx_.conn().query(ctx_.gvSQL.toString()); !rs.eof(); rs.moveNext()) {
                const QString key = codecase::key(ctx_, textOf(rs.value(0)));
                if (found.contains(key)) continue;
                found.insert(key, int(fields.size()));
                fields.push_back({textOf(rs.value(1)), textOf(rs.value(2)), textOf(rs.value(3))});
            }
            for (size_t i = from; i < to; ++i) {
                Item& it = items_[rowsToFill[i] - 1];
                const int f = found.value(codecase::key(ctx_, it.code), -1);
                if (f < 0) continue;
                it.name = fields[f].name;
                it.unit = fields[f].unit;
                it.spec = fields[f].spec;
            }
        }
    } catch (...) {
        noteFailure("GetSTKDscp");
    }
}

bool Comparison::SetSTKList(const CriteriaValue& c) {
    try {
        clearRowsToHead();
        quotes_.clear();
        ctx_.gvSQL = stkListSql(c);
        Recordset rs = ctx_.conn().query(ctx_.gvSQL.toString());
        if (rs.eof()) return false;
        qint64 n = 0;
        for (; !rs.eof(); rs.moveNext()) {
            Item it;
            it.code = textOf(rs.value(0));
            it.name = textOf(rs.value(1));
            it.unit = textOf(rs.value(2));
            it.spec = textOf(rs.value(3));
            items_.push_back(std::move(it));
            const QString key = codecase::key(ctx_, items_.back().code);
            if (!itemRow_.contains(key)) itemRow_.insert(key, int(items_.size()));
            pulse(++n);
        }
        return true;
    } catch (...) {
        noteFailure("SetSTKList");
        return false;
    }
}

bool Comparison::GetPOData(const CriteriaValue& c) {
    try {
        ctx_.gvSQL = poDataSql(c);
        Recordset rs = ctx_.conn().query(ctx_.gvSQL.toString());
        if (rs.eof()) {
            say(QStringLiteral("沒有報價資料"));
            if (!items_.empty()) clearRowsToHead();
            return false;
        }
        qint64 n = 0;
        for (; !rs.eof(); rs.moveNext()) {
            pulse(++n);
            const QString stkNo = textOf(rs.value(1));
            const int row = itemRow_.value(codecase::key(ctx_, stkNo), 0);
            if (row == 0) continue;
            const QVariant poPrice = rs.value(3);
            AddPOdata(row, numericValue(rs.value(0)), textOf(rs.value(2)), plainNumber(numericValue(poPrice)),
                      flagOf(textOf(rs.value(4))), items_[row - 1].code, !poPrice.isNull());
        }
        return true;
    } catch (...) {
        noteFailure("GetPOData");
        return false;
    }
}

int Comparison::AddPOdata(int row, double rno, const QString& suppNo, const QString& price,
                          const QString& bestBuy, const QString& stkNo, bool priced) {
    try {
        quotes_.push_back({stkNo, row, 0, rno, suppNo, QString(), price, bestBuy, bestBuy, bestBuy, priced});
        const QString key = codecase::key(ctx_, suppNo);
        int idx = suppIndex_.value(key, -1);
        if (idx < 0) {
            ctx_.gvSQL =
                QString("Select SuppSName from Supp ") + " Where " + codecase::equals(ctx_, "suppno", suppNo);
            Recordset rs = ctx_.conn().query(ctx_.gvSQL.toString());
            QString name = rs.eof() ? QString() : rs.text("SuppSName");
            if (name.isEmpty()) name = suppNo;
            idx = int(supp_.size());
            supp_.push_back({suppNo, name, QString::number(supp_.size() + 4)});
            suppIndex_.insert(key, idx);
        }
        const SupplierColumn& s = supp_[idx];
        Quotation& q = quotes_.back();
        q.col = s.listNo.toInt();
        q.suppNo = s.code;
        q.suppName = s.name;
        return q.col;
    } catch (...) {
        noteFailure("AddPOdata");
        return 0;
    }
}

bool Comparison::SetGrid() {
    try {
        std::vector<QString> heads;
        for (const auto& s : supp_)
            if (!s.code.isEmpty()) heads.push_back(s.name);
        const int n = int(heads.size());
        if (n == 0) return false;
        fvLastSuppCol_ = n + 3;
        fvWinnerCol_ = n + 4;
        cols_.resize(FirstSuppCol);
        for (const auto& h : heads) cols_.push_back({h});
        cols_.push_back({QStringLiteral("決標廠商")});
        for (auto& col : cols_) col.hidden = false;
        sizeColumns();
        return true;
    } catch (...) {
        noteFailure("SetGrid");
        return false;
    }
}

void Comparison::DataFill() {
    try {
        for (int c = fvSuppCount_ + FirstSuppCol; c <= fvLastSuppCol_ && c < cols(); ++c) {
            cols_[c].hidden = true;
            cols_[c].quoted = false;
        }
        for (auto& it : items_) {
            it.hidden = true;
            it.quoted = false;
            it.cells.clear();
        }
        const int nq = int(quotes_.size());
        for (int i = 0; i < nq; ++i) {
            const Quotation& q = quotes_[i];
            if (q.row < 1 || q.row > int(items_.size()) || q.col < 0 || q.col >= cols())
                throw AppError(381, "Subscript out of range");
            Item& it = items_[q.row - 1];
            if (q.col >= FirstSuppCol && q.col != fvWinnerCol_) placePrice(q.row, q.col, i);
            it.hidden = false;
            it.quoted = true;
            cols_[q.col].hidden = false;
            cols_[q.col].quoted = true;
            if (q.bestBuy == kY) it.winner = q.suppName;
            pulse(i + 1, nq);
        }
        sizeColumns();
    } catch (...) {
        noteFailure("DataFill");
    }
}

void Comparison::showOtherSuppliers(bool show) {
    for (int c = fvSuppCount_ + FirstSuppCol; c <= fvLastSuppCol_ && c < cols(); ++c)
        if (cols_[c].quoted) cols_[c].hidden = !show;
}

void Comparison::sizeColumns() {
    if (!measure_) return;
    std::vector<int> w(cols_.size(), 0);
    for (size_t c = 0; c < cols_.size(); ++c) w[c] = measure_(cols_[c].head);
    const int nc = cols();
    const bool hasWinner = fvWinnerCol_ > 0 && fvWinnerCol_ < nc;
    for (const Item& it : items_) {
        if (it.hidden) continue;
        w[ColCode] = std::max(w[ColCode], measure_(it.code));
        w[ColName] = std::max(w[ColName], measure_(it.name));
        w[ColUnit] = std::max(w[ColUnit], measure_(it.unit));
        w[ColSpec] = std::max(w[ColSpec], measure_(it.spec));
        if (hasWinner && !it.winner.isEmpty())
            w[fvWinnerCol_] = std::max(w[fvWinnerCol_], measure_(it.winner));
        for (const Cell& c : it.cells)
            if (c.col < nc) w[c.col] = std::max(w[c.col], measure_(quotes_[c.lastQuote].price));
    }
    for (size_t c = 0; c < cols_.size(); ++c) cols_[c].widthTwips = w[c];
}

// ---- the decision ----

double Comparison::GetRNo(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? quotes_[c->firstQuote].rno : -1;
}

void Comparison::Set_BestBuy(int row, int chosenCol) {
    if (row < 1 || row > int(items_.size())) return;
    for (const Cell& c : items_[row - 1].cells) {
        if (c.col < FirstSuppCol || c.col > fvLastSuppCol_) continue;
        quotes_[c.firstQuote].bestBuyEdit = c.col == chosenCol ? kY : QString();
    }
}

bool Comparison::chooseColumn(int col, const std::function<bool(int row)>& selected) {
    if (col < FirstSuppCol || col > fvLastSuppCol_) return false;
    const QString name = head(col);
    for (int row = 1; row < rows(); ++row) {
        if (!selected(row) || GetRNo(row, col) <= 0) continue;
        items_[row - 1].winner = name;
        Set_BestBuy(row, col);
    }
    return true;
}

void Comparison::autoSelect() {
    for (int row = 1; row < rows(); ++row) {
        Item& it = items_[row - 1];
        if (it.hidden) continue;
        double best = -1;
        int bestCol = 0;
        for (const Cell& c : it.cells) {
            if (c.col < FirstSuppCol || c.col > fvLastSuppCol_) continue;
            if (c.blank) continue;
            if (best == -1 || c.value < best) {
                best = c.value;
                bestCol = c.col;
            }
        }
        if (bestCol == 0) continue;
        it.winner = head(bestCol);
        Set_BestBuy(row, bestCol);
    }
}

void Comparison::clearRows(const std::function<bool(int row)>& selected) {
    if (rows() <= 1) return;
    for (int row = 1; row < rows(); ++row) {
        Item& it = items_[row - 1];
        if (!selected(row) || it.hidden) continue;
        it.winner.clear();
        for (const Cell& c : it.cells)
            if (c.col >= FirstSuppCol && c.col <= fvLastSuppCol_)
                quotes_[c.firstQuote].bestBuyEdit = QString();
    }
}

bool Comparison::hasUnsavedDecisions() const {
    return std::any_of(quotes_.begin(), quotes_.end(), [](const Quotation& q) {
        return q.bestBuyEdit.toUpper() != q.bestBuyStored.toUpper();
    });
}

void Comparison::discardDecisions() {
    for (Item& it : items_) it.winner.clear();
    for (Quotation& q : quotes_) {
        q.bestBuyEdit = q.bestBuyStored;
        // As the build fills the winner cells: the last chosen quotation of the row names it.
        if (q.row >= 1 && q.row <= int(items_.size()) && flagOf(q.bestBuyStored) == kY)
            items_[q.row - 1].winner = q.suppName;
    }
}

// ---- the save ----

namespace {
struct SaveForm {
    const DataContext& ctx;
    bool byRNo;
    QString dateB, dateE;  // SQL literals
};

QString saveStatement(const Quotation& q, const SaveForm& f) {
    const QString was = q.bestBuyStored.toUpper();
    const QString now = q.bestBuyEdit.toUpper();
    if (was == now) return {};
    if (f.byRNo)
        return "Update supp_po set BestBuy = " + QuotStrClean(now) + " Where RNo = " + plainNumber(q.rno);
    return "Update supp_po set BestBuy = " + QuotStrClean(now) + " Where " +
           codecase::equals(f.ctx, "STKNO", q.stkNo) + " AND PODATEB = " + f.dateB +
           " AND PODATEE = " + f.dateE + " AND " + codecase::equals(f.ctx, "SUPPNO", q.suppNo);
}

// The save writes the period and department the grid was built from.
SaveForm saveForm(const DataContext& ctx, const CriteriaValue& c) {
    return {ctx, !c.deptNo.isEmpty(), QuotDate(ctx, c.storedB()), QuotDate(ctx, c.storedE())};
}

constexpr size_t kRowsPerStatement = 500;
}  // namespace

SaveConflict::SaveConflict(int items)
    : AppError(kNumber, QStringLiteral("其他使用者已變更 %1 項決標資料,請重新查詢").arg(items)),
      items_(items) {}

QString Comparison::saveSql(int i) const {
    return saveStatement(quotes_.at(i), saveForm(ctx_, criteria_));
}

int Comparison::save(DbConnection& db, const locking::Waiting& waiting) {
    const SaveForm form = saveForm(ctx_, criteria_);
    // The quotations to write, and every quotation of their rows: those must still hold what the
    // grid read, or another user's decision would be overwritten unseen.
    std::vector<int> changed;
    std::vector<char> rowTouched(items_.size() + 1, 0);
    for (int i = 0; i < int(quotes_.size()); ++i) {
        const Quotation& q = quotes_[size_t(i)];
        if (q.bestBuyStored.toUpper() == q.bestBuyEdit.toUpper()) continue;
        changed.push_back(i);
        if (q.row >= 1 && q.row <= int(items_.size())) rowTouched[size_t(q.row)] = 1;
    }
    if (changed.empty()) return 0;
    std::vector<int> checked;
    std::vector<qint64> checkedRNos;
    for (int i = 0; i < int(quotes_.size()); ++i)
        if (rowTouched[size_t(quotes_[size_t(i)].row)]) {
            checked.push_back(i);
            checkedRNos.push_back(qint64(quotes_[size_t(i)].rno));
        }
    // One fixed order for every buyer, so two saves never wait on each other in a circle.
    if (form.byRNo) {
        std::sort(changed.begin(), changed.end(),
                  [this](int a, int b) { return quotes_[size_t(a)].rno < quotes_[size_t(b)].rno; });
    } else {
        std::sort(changed.begin(), changed.end(), [this](int a, int b) {
            const Quotation &x = quotes_[size_t(a)], &y = quotes_[size_t(b)];
            const QString kx = codecase::key(ctx_, x.stkNo), ky = codecase::key(ctx_, y.stkNo);
            if (kx != ky) return kx < ky;
            const QString sx = codecase::key(ctx_, x.suppNo), sy = codecase::key(ctx_, y.suppNo);
            if (sx != sy) return sx < sy;
            return x.rno < y.rno;
        });
    }

    const qint64 total = qint64(changed.size());
    const auto attempt = [&] {
        DbTransaction tx(db);
        locking::takeWriteLock(ctx_, db, waiting);
        const QHash<qint64, QString> now = locking::lockQuotations(ctx_, db, checkedRNos, waiting);
        QSet<int> movedRows;
        for (int i : checked) {
            const Quotation& q = quotes_[size_t(i)];
            const auto it = now.constFind(qint64(q.rno));
            if (it == now.constEnd() || *it != q.bestBuyStored) movedRows.insert(q.row);
        }
        if (!movedRows.isEmpty()) throw SaveConflict(int(movedRows.size()));

        qint64 done = 0;
        if (form.byRNo) {
            // Row numbers of one new flag go together, a few hundred to a statement.
            QMap<QString, QStringList> byFlag;
            for (int i : changed)
                byFlag[quotes_[size_t(i)].bestBuyEdit.toUpper()] << plainNumber(quotes_[size_t(i)].rno);
            for (auto it = byFlag.cbegin(); it != byFlag.cend(); ++it) {
                for (qsizetype from = 0; from < it->size(); from += qsizetype(kRowsPerStatement)) {
                    const QStringList batch = it->mid(from, qsizetype(kRowsPerStatement));
                    ctx_.gvSQL = "Update supp_po set BestBuy = " + QuotStrClean(it.key()) +
                                 " Where RNo in ( " + batch.join(',') + " )";
                    db.execute(ctx_.gvSQL.toString());
                    done += batch.size();
                    if (progress_) progress_(done, total);
                }
            }
        } else {
            for (int i : changed) {
                ctx_.gvSQL = saveStatement(quotes_[size_t(i)], form);
                db.execute(ctx_.gvSQL.toString());
                pulse(++done, total);
            }
        }
        tx.commit();
    };
    try {
        attempt();
    } catch (const SaveConflict&) {
        throw;
    } catch (const AppError& e) {
        // The server gave up on the transaction (a deadlock, a serialisation failure): once more.
        if (!locking::isRetryable(e)) throw;
        attempt();
    }
    for (int i : changed) quotes_[size_t(i)].bestBuyStored = flagOf(quotes_[size_t(i)].bestBuyEdit);
    return int(changed.size());
}
