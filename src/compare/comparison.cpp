#include "compare/comparison.h"

#include <algorithm>
#include <cmath>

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

QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == ' ') ++b;
    while (e > b && s.at(e - 1) == ' ') --e;
    return s.mid(b, e - b);
}

constexpr qint64 kPulseEvery = 2048;
}  // namespace

bool ComparisonCriteria::supplierLed() const {
    const bool anySupp =
        std::any_of(suppNo.begin(), suppNo.end(), [](const QString& s) { return !s.trimmed().isEmpty(); });
    return anySupp && stkNoB.trimmed().isEmpty() && stkNoE.trimmed().isEmpty() && lType.trimmed().isEmpty();
}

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

void Comparison::logError(const QString& proc) const {
    errorlog::show(ctx_.gvErrFile, ctx_.programTitle, proc,
                   errorlog::fromException(std::current_exception()));
}

// ---- the build ----

bool Comparison::build(const ComparisonCriteria& c, bool showAllSuppliers) {
    Add_fgSupp(c);
    if (fvSuppCount_ > 0 && c.stkNoB.trimmed().isEmpty() && c.stkNoE.trimmed().isEmpty() &&
        c.lType.trimmed().isEmpty()) {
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

void Comparison::Add_fgSupp(const ComparisonCriteria& c) {
    supp_.clear();
    suppIndex_.clear();
    fvSuppCount_ = 0;
    for (int i = 0; i < 5; ++i) {
        const QString code = c.suppNo[i].trimmed();
        QString name = c.suppName[i].trimmed();
        if (code.isEmpty()) continue;
        if (name.isEmpty()) name = code;
        if (!suppIndex_.contains(code)) suppIndex_.insert(code, int(supp_.size()));
        supp_.push_back({code, name, QString::number(supp_.size() + 4)});
        ++fvSuppCount_;
    }
}

QString Comparison::periodWhere(const ComparisonCriteria& c) const {
    QString w = " where PODateB =  " + QuotDate(ctx_, DBDateSave(ctx_, c.poDateB)) +
                "   And PODateE =  " + QuotDate(ctx_, DBDateSave(ctx_, c.poDateE));
    if (!c.deptNo.trimmed().isEmpty()) w += "   And Deptno =  " + QuotStrClean(c.deptNo.trimmed());
    return w;
}

QString Comparison::dataSql(const ComparisonCriteria& c) const {
    QStringList codes;
    for (const auto& s : supp_) codes << QuotStrClean(s.code);
    return QString("select rno , stkno , suppno , poprice , BestBuy from supp_po ") + periodWhere(c) +
           "   And SuppNo in ( " + codes.join(",") + ")" + " order by stkno , suppno , rno ";
}

QString Comparison::stkListSql(const ComparisonCriteria& c) const {
    QString sql = QString("Select STKNo , STKName , Unit , STKDscp From STK ") + " Where 1 = 1 ";
    if (!c.stkNoB.trimmed().isEmpty()) sql += " And STKNo >= " + QuotStrClean(c.stkNoB.trimmed());
    if (!c.stkNoE.trimmed().isEmpty()) sql += " And STKNo <= " + QuotStrClean(c.stkNoE.trimmed());
    if (!c.lType.trimmed().isEmpty())
        sql += (ctx_.isPg() ? " and  UPPER(LTYPE) = " : " And LTYPE = ") + QuotStrClean(c.lType.trimmed());
    return sql + " order by stkno , stkname ";
}

QString Comparison::poDataSql(const ComparisonCriteria& c) const {
    // SQLite would otherwise walk the whole supplier index for the order and look every row of every
    // period up; "+" keeps the order and collation but lets it read the period through its index.
    // The row number last: quotations sharing a cell come in one order on every database.
    const bool sqlite = ctx_.gvConn && ctx_.gvConn->driverName() == QLatin1String("QSQLITE");
    return QString("select rno , stkno , suppno , poprice , BestBuy from supp_po ") + periodWhere(c) +
           (sqlite ? " order by +suppno , stkno , rno " : " order by suppno , stkno , rno ");
}

bool Comparison::GetData(const ComparisonCriteria& c) {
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
            int row = itemRow_.value(stkNo, 0);
            if (row == 0) {
                Item it;
                it.code = stkNo;
                items_.push_back(std::move(it));
                row = int(items_.size());
                itemRow_.insert(stkNo, row);
                newRows.push_back(row);
            }
            AddPOdata(row, rno, suppNo, price, bestBuy, items_[row - 1].code, !poPrice.isNull());
            pulse(++n);
        }
        fillItemFields(newRows);
        return true;
    } catch (...) {
        logError("GetData");
        return false;
    }
}

QString Comparison::itemKey(const QString& code) const {
    const QString k = trimBlanks(code);
    if (ctx_.isPg()) return k.toUpper();
    QString up = k;
    for (QChar& ch : up)
        if (ch >= 'a' && ch <= 'z') ch = QChar(ch.unicode() - 32);
    return up;
}

// The item master fields of the new rows, as the item look-up would give them one by one: the code
// matched with blanks trimmed and, where the database compares so, without regard to case.
void Comparison::fillItemFields(std::vector<int>& rowsToFill) {
    try {
        constexpr size_t kBatch = 500;
        for (size_t from = 0; from < rowsToFill.size(); from += kBatch) {
            const size_t to = std::min(rowsToFill.size(), from + kBatch);
            QStringList values;
            for (size_t i = from; i < to; ++i) {
                const QString& code = items_[rowsToFill[i] - 1].code;
                values << QuotStr(ctx_.isPg() ? code.toUpper() : code);
            }
            ctx_.gvSQL = QString("Select STKNo , STKName , Unit , STKDscp From STK ") + " Where " +
                         (ctx_.isPg() ? "UPPER(STKNo)" : "STKNo") + " in ( " + values.join(",") + " )";
            QHash<QString, int> found;  // key -> first row of the answer
            struct Fields {
                QString name, unit, spec;
            };
            std::vector<Fields> fields;
            for (Recordset rs = ctx_.conn().query(ctx_.gvSQL.toString()); !rs.eof(); rs.moveNext()) {
                const QString key = itemKey(textOf(rs.value(0)));
                if (found.contains(key)) continue;
                found.insert(key, int(fields.size()));
                fields.push_back({textOf(rs.value(1)), textOf(rs.value(2)), textOf(rs.value(3))});
            }
            for (size_t i = from; i < to; ++i) {
                Item& it = items_[rowsToFill[i] - 1];
                const int f = found.value(itemKey(it.code), -1);
                if (f < 0) continue;
                it.name = fields[f].name;
                it.unit = fields[f].unit;
                it.spec = fields[f].spec;
            }
        }
    } catch (...) {
        logError("GetSTKDscp");
    }
}

bool Comparison::SetSTKList(const ComparisonCriteria& c) {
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
            if (!itemRow_.contains(items_.back().code))
                itemRow_.insert(items_.back().code, int(items_.size()));
            pulse(++n);
        }
        return true;
    } catch (...) {
        logError("SetSTKList");
        return false;
    }
}

bool Comparison::GetPOData(const ComparisonCriteria& c) {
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
            const int row = itemRow_.value(stkNo, 0);
            if (row == 0) continue;
            const QVariant poPrice = rs.value(3);
            AddPOdata(row, numericValue(rs.value(0)), textOf(rs.value(2)), plainNumber(numericValue(poPrice)),
                      flagOf(textOf(rs.value(4))), items_[row - 1].code, !poPrice.isNull());
        }
        return true;
    } catch (...) {
        logError("GetPOData");
        return false;
    }
}

int Comparison::AddPOdata(int row, double rno, const QString& suppNo, const QString& price,
                          const QString& bestBuy, const QString& stkNo, bool priced) {
    try {
        quotes_.push_back({stkNo, row, 0, rno, suppNo, QString(), price, bestBuy, bestBuy, priced, bestBuy});
        int idx = suppIndex_.value(suppNo, -1);
        if (idx < 0) {
            ctx_.gvSQL = QString("Select SuppSName from Supp ") + " Where suppno =  " + QuotStrClean(suppNo);
            Recordset rs = ctx_.conn().query(ctx_.gvSQL.toString());
            QString name = rs.eof() ? QString() : rs.text("SuppSName");
            if (name.isEmpty()) name = suppNo;
            idx = int(supp_.size());
            supp_.push_back({suppNo, name, QString::number(supp_.size() + 4)});
            suppIndex_.insert(suppNo, idx);
        }
        const SupplierColumn& s = supp_[idx];
        Quotation& q = quotes_.back();
        q.col = s.listNo.toInt();
        q.suppNo = s.code;
        q.suppName = s.name;
        return q.col;
    } catch (...) {
        logError("AddPOdata");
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
        logError("SetGrid");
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
        logError("DataFill");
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
    return std::any_of(quotes_.begin(), quotes_.end(),
                       [](const Quotation& q) { return q.bestBuyEdit.toUpper() != q.stored.toUpper(); });
}

void Comparison::discardDecisions() {
    for (Item& it : items_) it.winner.clear();
    for (Quotation& q : quotes_) {
        q.bestBuyEdit = q.stored;
        // As the build fills the winner cells: the last chosen quotation of the row names it.
        if (q.row >= 1 && q.row <= int(items_.size()) && flagOf(q.stored) == kY)
            items_[q.row - 1].winner = q.suppName;
    }
}

// ---- the save ----

namespace {
struct SaveForm {
    bool byRNo;
    QString dateB, dateE;  // SQL literals
};

QString saveStatement(const Quotation& q, const SaveForm& f) {
    const QString was = q.bestBuy.toUpper();
    const QString now = q.bestBuyEdit.toUpper();
    if (was == now) return {};
    if (f.byRNo)
        return "Update supp_po set BestBuy = " + QuotStrClean(now) + " Where RNo = " + plainNumber(q.rno);
    return "Update supp_po set BestBuy = " + QuotStrClean(now) +
           " Where STKNO = " + QuotStrClean(q.stkNo.toUpper()) + " AND PODATEB = " + f.dateB +
           " AND PODATEE = " + f.dateE + " AND SUPPNO = " + QuotStrClean(q.suppNo.toUpper());
}

// The period is written from the stored form of the date texts, as the build reads it.
SaveForm saveForm(const DataContext& ctx, const ComparisonCriteria& c) {
    return {!c.deptNo.isEmpty(), QuotDate(ctx, DBDateSave(ctx, c.poDateB)),
            QuotDate(ctx, DBDateSave(ctx, c.poDateE))};
}
}  // namespace

QString Comparison::saveSql(int i, const ComparisonCriteria& c) const {
    return saveStatement(quotes_.at(i), saveForm(ctx_, c));
}

int Comparison::save(DbConnection& db, const ComparisonCriteria& c) {
    const SaveForm form = saveForm(ctx_, c);
    const qint64 total = qint64(quotes_.size());
    std::vector<qint64> sent;
    DbTransaction tx(db);
    for (qint64 i = 0; i < total; ++i) {
        pulse(i + 1, total);
        const QString sql = saveStatement(quotes_[i], form);
        if (sql.isEmpty()) continue;
        ctx_.gvSQL = sql;
        db.execute(sql);
        sent.push_back(i);
    }
    tx.commit();
    for (qint64 i : sent) quotes_[i].stored = quotes_[i].bestBuyEdit;
    return int(sent.size());
}
