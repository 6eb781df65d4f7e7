#include "compare/comparison.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>

#include "data/besideread.h"
#include "data/codecase.h"
#include "data/conversions.h"
#include "data/quotationqueries.h"
#include "data/reportqueries.h"
#include "platform/errorlog.h"

namespace {
const QString kY = QStringLiteral("Y");

// Flags are compared in upper case; the common values share one string.
QString flagOf(const QString& s) {
    if (s.isEmpty()) return {};
    const QString up = s.toUpper();
    return up == kY ? kY : up;
}

constexpr qint64 kPulseEvery = 2048;
}  // namespace

QString cellKey(int row, int col) {
    return QString::number(row).rightJustified(6, '0') + "-" + QString::number(col).rightJustified(3, '0');
}

QString Quotation::position() const {
    return cellKey(row, col);
}

QString Comparison::stkNoOf(const Quotation& q) const {
    return q.row >= 1 && q.row <= int(items_.size()) ? items_[size_t(q.row - 1)].code : QString();
}

QString Comparison::suppNoOf(const Quotation& q) const {
    const int idx = q.col - FirstSuppCol;
    if (q.col >= FirstSuppCol && idx < int(supp_.size())) return supp_[size_t(idx)].code;
    return unplacedSupp_.value(int(&q - quotes_.data()));
}

QString Comparison::suppNameOf(const Quotation& q) const {
    const int idx = q.col - FirstSuppCol;
    return q.col >= FirstSuppCol && idx < int(supp_.size()) ? supp_[size_t(idx)].name : QString();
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

int Comparison::rowOfCode(const QString& code) const {
    return itemRow_.value(codecase::key(ctx_, code), 0);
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
    if (col == winnerCol_ && winnerCol_ > 0) return it.winner;
    const Cell* c = cell(row, col);
    return c ? quotes_[c->lastQuote].price : QString();
}

void Comparison::placePrice(int row, int col, int quote) {
    auto& cells = items_[row - 1].cells;
    auto it =
        std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    if (it == cells.end() || it->col != col) {
        it = cells.insert(it, Cell{col, quote, quote, true, 0});
    } else {
        // By row number, not by arrival: a server whose collation keeps case variants of a code
        // apart sends one cell's quotations in two runs.
        const double rno = quotes_[quote].rno;
        if (rno < quotes_[it->firstQuote].rno) it->firstQuote = quote;
        if (rno < quotes_[it->lastQuote].rno) return;
        it->lastQuote = quote;
    }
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

void Comparison::noteFailure(const QString& proc, std::exception_ptr e) {
    failures_.push_back({proc, errorlog::fromException(e)});
}

// ---- the build ----

bool Comparison::build(const CriteriaValue& c, bool showAllSuppliers) {
    criteria_ = c;
    failures_.clear();
    addSupplierColumns(c);
    if (enteredSuppliers_ > 0 && c.stkNoB.isEmpty() && c.stkNoE.isEmpty() && c.lType.isEmpty()) {
        if (!readSupplierLed(c)) {
            say(QStringLiteral("無報價資料"));
            return true;
        }
    } else {
        switch (readItemLed(c)) {
            case ItemLed::NoItems:
                say(QStringLiteral("在設定的條件下沒有任何物料可供比價"));
                return true;
            case ItemLed::NoQuotations:
                return false;
            case ItemLed::Read:
                break;
        }
    }
    // The cells' fill sizes the columns.
    if (!setColumns(false)) return false;
    fill();
    showOtherSuppliers(showAllSuppliers);
    return false;
}

void Comparison::forgetSuppliers() {
    supp_.clear();
    suppIndex_.clear();
    lastSuppText_.clear();
    lastSuppIdx_ = -1;
    suppNamesRead_.reset();
}

void Comparison::clearQuotations() {
    quotes_.clear();
    unplacedSupp_.clear();
}

void Comparison::clearWorkingTables() {
    forgetSuppliers();
    clearQuotations();
}

void Comparison::addSupplierColumns(const CriteriaValue& c) {
    forgetSuppliers();
    enteredSuppliers_ = 0;
    for (int i = 0; i < 5; ++i) {
        const QString& code = c.suppNo[i];
        QString name = c.suppName[i];
        if (code.isEmpty()) continue;
        if (name.isEmpty()) name = code;
        const QString key = codecase::key(ctx_, code);
        if (!suppIndex_.contains(key)) suppIndex_.insert(key, int(supp_.size()));
        supp_.push_back({code, name, QString::number(supp_.size() + 4)});
        ++enteredSuppliers_;
    }
}

QString Comparison::dataSql(const CriteriaValue& c) const {
    QStringList codes;
    for (const auto& s : supp_) codes << s.code;
    return quotationsql::supplierLed(ctx_, c, codes);
}

QString Comparison::poDataSql(const CriteriaValue& c) const {
    return quotationsql::quotations(ctx_, c);
}

bool Comparison::readSupplierLed(const CriteriaValue& c) {
    try {
        clearRowsToHead();
        cols_.resize(FirstSuppCol);
        clearQuotations();
        if (supp_.empty()) return false;
        std::vector<int> newRows;
        qint64 n = 0;
        const bool any = quotationreads::quotations(ctx_.conn(), dataSql(c), [&](const QuotationRow& r) {
            const double rno = numericValue(r.rno());
            const QString stkNo = r.stkNo();
            const QString suppNo = r.suppNo();
            const QVariant poPrice = r.price();
            const QString price = plainNumber(numericValue(poPrice));
            const QString bestBuy = flagOf(r.bestBuyText());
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
            addQuotation(row, rno, suppNo, price, bestBuy, !poPrice.isNull());
            pulse(++n);
        });
        if (!any) return false;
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
            QHash<QString, int> found;  // key -> first row of the answer
            std::vector<ItemRow> fields;
            quotationreads::items(ctx_.conn(), quotationsql::itemFields(ctx_, codes), [&](ItemRow&& r) {
                const QString key = codecase::key(ctx_, r.code);
                if (found.contains(key)) return;
                found.insert(key, int(fields.size()));
                fields.push_back(std::move(r));
            });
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

Comparison::ItemList Comparison::readItemList(DbConnection& db, const DataContext& ctx,
                                              const CriteriaValue& c,
                                              const std::function<void(qint64 done)>& tick) {
    ItemList l;
    // Room for all at once: a growing list is copied and new memory touched at each step.
    const qint64 count = std::max<qint64>(quotationreads::count(db, quotationsql::itemCount(ctx, c)), 0);
    l.items.reserve(size_t(count));
    l.rowOf.reserve(qsizetype(count));
    qint64 n = 0;
    quotationreads::items(db, quotationsql::items(ctx, c), [&](ItemRow&& r) {
        Item it;
        it.code = std::move(r.code);
        it.name = std::move(r.name);
        it.unit = std::move(r.unit);
        it.spec = std::move(r.spec);
        l.items.push_back(std::move(it));
        const QString key = codecase::key(ctx, l.items.back().code);
        if (!l.rowOf.contains(key)) l.rowOf.insert(key, int(l.items.size()));
        if (tick) tick(++n);
    });
    // Ahead of the quotations: a look-up while they stream would first take in all of them. Without
    // these names the suppliers are looked up one by one, and a failure is told there.
    try {
        l.suppNames = reportqueries::everySupplierName(db, ctx, QStringLiteral("SuppSName"));
    } catch (...) {
        l.suppNames.reset();
    }
    return l;
}

namespace {
// Ends the read of the quotations when there turned out to be no items to place them in.
struct NoItemsToPlace {};
}  // namespace

// The items are read on a second connection while the database sorts the quotations: on a large
// period that sort is most of the wait for the first quotation.
Comparison::ItemLed Comparison::readItemLed(const CriteriaValue& c) {
    clearRowsToHead();
    clearQuotations();
    BesideRead<ItemList> itemRead(
        ctx_, [this, &ctx = std::as_const(ctx_), own = &ctx_.conn(), c](DbConnection& db) {
            // Progress only from the program's own connection and thread.
            return readItemList(db, ctx, c, [this, onOwn = &db == own](qint64 n) {
                if (onOwn) pulse(n);
            });
        });
    std::optional<bool> haveItems;
    const auto takeItems = [&] {
        if (!haveItems) {
            try {
                ItemList l = itemRead.take();
                items_ = std::move(l.items);
                itemRow_ = std::move(l.rowOf);
                suppNamesRead_ = std::move(l.suppNames);
            } catch (...) {
                noteFailure("SetSTKList");
            }
            haveItems = !items_.empty();
        }
        return *haveItems;
    };
    // Elsewhere the connection runs one statement at a time: the items come first.
    if (!itemRead.goesBeside() && !takeItems()) return ItemLed::NoItems;
    bool any = false;
    try {
        qint64 n = 0;
        const qint64 count = quotationreads::count(ctx_.conn(), quotationsql::quotationCount(ctx_, c));
        quotes_.reserve(size_t(std::max<qint64>(count, 0)));
        any = quotationreads::quotations(ctx_.conn(), poDataSql(c), [&](const QuotationRow& r) {
            if (n == 0 && !takeItems()) throw NoItemsToPlace{};
            pulse(++n, count);
            const int row = itemRow_.value(codecase::key(ctx_, r.stkNo()), 0);
            if (row == 0) return;
            const QVariant poPrice = r.price();
            addQuotation(row, numericValue(r.rno()), r.suppNo(), plainNumber(numericValue(poPrice)),
                         flagOf(r.bestBuyText()), !poPrice.isNull());
        });
    } catch (const NoItemsToPlace&) {
        return ItemLed::NoItems;
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        if (!takeItems()) return ItemLed::NoItems;
        noteFailure("GetPOData", e);
        return ItemLed::NoQuotations;
    }
    if (!takeItems()) return ItemLed::NoItems;
    if (!any) {
        say(QStringLiteral("沒有報價資料"));
        clearRowsToHead();
        return ItemLed::NoQuotations;
    }
    return ItemLed::Read;
}

int Comparison::addQuotation(int row, double rno, const QString& suppNo, const QString& price,
                             const QString& bestBuy, bool priced) {
    bool added = false;
    try {
        // The big reads come by supplier: mostly the last quotation's supplier again.
        int idx = suppNo == lastSuppText_ ? lastSuppIdx_ : -1;
        if (idx < 0) {
            const QString key = codecase::key(ctx_, suppNo);
            idx = suppIndex_.value(key, -1);
            if (idx < 0) {
                QString name = suppNamesRead_ ? suppNamesRead_->value(key)
                                              : quotationreads::supplierShortName(ctx_, suppNo);
                if (name.isEmpty()) name = suppNo;
                idx = int(supp_.size());
                supp_.push_back({suppNo, name, QString::number(supp_.size() + 4)});
                suppIndex_.insert(key, idx);
            }
            lastSuppText_ = suppNo;
            lastSuppIdx_ = idx;
        }
        quotes_.push_back({row, supp_[size_t(idx)].listNo.toInt(), rno, price, bestBuy, bestBuy, priced});
        added = true;
        return quotes_.back().col;
    } catch (...) {
        // The quotation stays, in no supplier's column, as when its supplier could not be looked up.
        if (!added) {
            unplacedSupp_.insert(int(quotes_.size()), suppNo);
            quotes_.push_back({row, 0, rno, price, bestBuy, bestBuy, priced});
        }
        noteFailure("AddPOdata");
        return 0;
    }
}

bool Comparison::setColumns(bool size) {
    try {
        std::vector<QString> heads;
        for (const auto& s : supp_)
            if (!s.code.isEmpty()) heads.push_back(s.name);
        const int n = int(heads.size());
        if (n == 0) return false;
        lastSupplierCol_ = n + 3;
        winnerCol_ = n + 4;
        cols_.resize(FirstSuppCol);
        for (const auto& h : heads) cols_.push_back({h});
        cols_.push_back({QStringLiteral("決標廠商")});
        for (auto& col : cols_) col.hidden = false;
        if (size) sizeColumns();
        return true;
    } catch (...) {
        noteFailure("SetGrid");
        return false;
    }
}

void Comparison::fill() {
    try {
        for (int c = enteredSuppliers_ + FirstSuppCol; c <= lastSupplierCol_ && c < cols(); ++c) {
            cols_[c].hidden = true;
            cols_[c].quoted = false;
        }
        for (auto& it : items_) {
            it.hidden = true;
            it.cells.clear();
        }
        const int nq = int(quotes_.size());
        for (int i = 0; i < nq; ++i) {
            const Quotation& q = quotes_[i];
            if (q.row < 1 || q.row > int(items_.size()) || q.col < 0 || q.col >= cols())
                throw AppError(381, "Subscript out of range");
            Item& it = items_[q.row - 1];
            if (q.col >= FirstSuppCol && q.col != winnerCol_) placePrice(q.row, q.col, i);
            it.hidden = false;
            cols_[q.col].hidden = false;
            cols_[q.col].quoted = true;
            if (q.bestBuyStored == kY) it.winner = suppNameOf(q);
            pulse(i + 1, nq);
        }
        sizeColumns();
    } catch (...) {
        noteFailure("DataFill");
    }
}

void Comparison::showOtherSuppliers(bool show) {
    for (int c = enteredSuppliers_ + FirstSuppCol; c <= lastSupplierCol_ && c < cols(); ++c)
        if (cols_[c].quoted) cols_[c].hidden = !show;
}

// ---- the decision ----

double Comparison::rowNumber(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? quotes_[c->firstQuote].rno : -1;
}

void Comparison::setBestBuy(int row, int chosenCol) {
    if (row < 1 || row > int(items_.size())) return;
    for (const Cell& c : items_[row - 1].cells) {
        if (c.col < FirstSuppCol || c.col > lastSupplierCol_) continue;
        quotes_[c.firstQuote].bestBuyEdit = c.col == chosenCol ? kY : QString();
    }
}

bool Comparison::chooseColumn(int col, const std::function<bool(int row)>& selected) {
    if (col < FirstSuppCol || col > lastSupplierCol_) return false;
    const QString name = head(col);
    for (int row = 1; row < rows(); ++row) {
        if (!selected(row) || rowNumber(row, col) <= 0) continue;
        items_[row - 1].winner = name;
        setBestBuy(row, col);
    }
    return true;
}

int Comparison::lowestCol(int row) const {
    double best = -1;
    int bestCol = 0;
    for (const Cell& c : items_[row - 1].cells) {
        if (c.col < FirstSuppCol || c.col > lastSupplierCol_) continue;
        if (c.blank) continue;
        if (best == -1 || c.value < best) {
            best = c.value;
            bestCol = c.col;
        }
    }
    return bestCol;
}

void Comparison::autoSelect(bool keepDecided) {
    for (int row = 1; row < rows(); ++row) {
        Item& it = items_[row - 1];
        if (it.hidden || (keepDecided && !it.winner.isEmpty())) continue;
        const int bestCol = lowestCol(row);
        if (bestCol == 0) continue;
        it.winner = head(bestCol);
        setBestBuy(row, bestCol);
    }
}

int Comparison::decisionsAutoWouldReplace() const {
    int n = 0;
    for (int row = 1; row < rows(); ++row) {
        const Item& it = items_[row - 1];
        if (it.hidden || it.winner.isEmpty()) continue;
        const int bestCol = lowestCol(row);
        if (bestCol != 0 && it.winner != head(bestCol)) ++n;
    }
    return n;
}

void Comparison::clearRows(const std::function<bool(int row)>& selected) {
    if (rows() <= 1) return;
    for (int row = 1; row < rows(); ++row) {
        Item& it = items_[row - 1];
        if (!selected(row) || it.hidden) continue;
        it.winner.clear();
        for (const Cell& c : it.cells)
            if (c.col >= FirstSuppCol && c.col <= lastSupplierCol_)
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
            items_[q.row - 1].winner = suppNameOf(q);
    }
}

// ---- the save ----

QString Comparison::saveStatement(const Quotation& q, const quotationsql::SaveTarget& t) const {
    const QString was = q.bestBuyStored.toUpper();
    const QString now = q.bestBuyEdit.toUpper();
    if (was == now) return {};
    return quotationsql::saveOne(ctx_, t, now, q.rno, stkNoOf(q), suppNoOf(q));
}

SaveConflict::SaveConflict(int items)
    : AppError(kNumber, QStringLiteral("其他使用者已變更 %1 項決標資料,請重新查詢").arg(items)),
      items_(items) {}

QString Comparison::saveSql(int i) const {
    return saveStatement(quotes_.at(i), quotationsql::saveTarget(ctx_, criteria_));
}

int Comparison::save(DbConnection& db, const locking::Waiting& waiting) {
    const quotationsql::SaveTarget form = quotationsql::saveTarget(ctx_, criteria_);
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
            const QString kx = codecase::key(ctx_, stkNoOf(x)), ky = codecase::key(ctx_, stkNoOf(y));
            if (kx != ky) return kx < ky;
            const QString sx = codecase::key(ctx_, suppNoOf(x)), sy = codecase::key(ctx_, suppNoOf(y));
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
            std::vector<quotationsql::FlagByRNo> flags;
            flags.reserve(changed.size());
            for (int i : changed)
                flags.push_back({quotes_[size_t(i)].rno, quotes_[size_t(i)].bestBuyEdit.toUpper()});
            for (const auto& [sql, rowsCovered] : quotationsql::saveByRNo(flags)) {
                db.execute(sql);
                done += rowsCovered;
                if (progress_) progress_(done, total);
            }
        } else {
            for (int i : changed) {
                db.execute(saveStatement(quotes_[size_t(i)], form));
                pulse(++done, total);
            }
        }
        locking::commit(ctx_, tx, waiting);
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
