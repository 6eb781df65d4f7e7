/*
 * Builds and edits a price comparison grid: one row per item, four fixed item columns, one column
 * per supplier and a last column for the winner. A build first lists the entered suppliers, then
 * reads the quotations (led by supplier or by item), then lays out the columns and places the
 * prices with fill(). Decisions change only each quotation's edited flag, and that flag is
 * compared with the stored one to find changes. Hand, automatic and clear decisions are recorded
 * as undo steps. The save locks the period, checks the rows against the database and writes them,
 * and log and import numbers let the grid hear of other users' changes. quotes_, items_ (whose
 * cells are sorted by column) and the per-row lists rowStart_/rowQuotes_ are the state shared by
 * every part.
 */
#include "compare/comparison.h"

#include "compare/quotationrule.h"
#include "compare/saveplan.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>

#include "data/awardreasons.h"
#include "data/besideread.h"
#include "data/codecase.h"
#include "data/conversions.h"
#include "data/decisionwrites.h"
#include "data/quotationintake.h"
#include "data/quotationqueries.h"
#include "data/reportqueries.h"
#include "platform/errorlog.h"

namespace {
const QString kY = QStringLiteral("Y");

// Flags are compared in upper case; the common values share one string.
QString flagOf(const QString& s) {
    if (s.isEmpty()) return {};
    const QString up = s.toUpper();
    // For example "y" becomes the shared kY and "n" becomes "N".
    return up == kY ? kY : up;
}

// pulse() reports only when the count is a multiple of this, at 2048, 4096 and so on, so a large
// read calls the listener rarely.
constexpr qint64 kPulseEvery = 2048;
}  // namespace

// Zero-padded so that keys order as text by row, then by column: row 12, column 5 gives
// "000012-005".
QString cellKey(int row, int col) {
    return QString::number(row).rightJustified(6, '0') + "-" + QString::number(col).rightJustified(3, '0');
}

QString Quotation::position() const {
    return cellKey(row, col);
}

// Rows are 1-based into items_, so row 1 is items_[0]. A row outside the list gives an empty code.
QString Comparison::stkNoOf(const Quotation& q) const {
    return q.row >= 1 && q.row <= int(items_.size()) ? items_[size_t(q.row - 1)].code : QString();
}

// Supplier i sits in column i + FirstSuppCol. A quotation in no supplier's column (column 0) is
// looked up in unplacedSupp_ by its index in quotes_, taken from its address, so q must be an
// element of quotes_.
QString Comparison::suppNoOf(const Quotation& q) const {
    const int idx = q.col - FirstSuppCol;
    if (q.col >= FirstSuppCol && idx < int(supp_.size())) return supp_[size_t(idx)].code;
    return unplacedSupp_.value(int(&q - quotes_.data()));
}

QString Comparison::suppNameOf(const Quotation& q) const {
    const int idx = q.col - FirstSuppCol;
    return q.col >= FirstSuppCol && idx < int(supp_.size()) ? supp_[size_t(idx)].name : QString();
}

// Columns 0 to 3 are the fixed code, name, unit and spec columns, and supplier columns follow
// them.
Comparison::Comparison(DataContext& ctx) : ctx_(ctx) {
    for (const char* h : {"代號", "物料名稱", "單位", "規格"}) cols_.push_back({QString::fromUtf8(h)});
}

// ---- the grid as shown ----

const Comparison::Cell* Comparison::cell(int row, int col) const {
    // A binary search works here because placePrice inserts each cell at its lower bound, which
    // keeps every row's cells sorted by column with at most one cell per column.
    if (row < 1 || row > int(items_.size())) return nullptr;
    const auto& cells = items_[row - 1].cells;
    const auto it =
        std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

// Returns 0 for an unknown code. The key folds case where the database does, so case variants of a
// code find the same row.
int Comparison::rowOfCode(const QString& code) const {
    return itemRow_.value(codecase::key(ctx_, code), 0);
}

// Row 0 gives the heads. The winner column is computed from the current decision instead of being
// stored, and any other column gives the price text of the quotation placed there, or empty text
// where there is none.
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
    if (col == winnerCol_ && winnerCol_ > 0) return winnerText(row);
    const Cell* c = cell(row, col);
    return c ? quotes_[c->quote].price : QString();
}

bool Comparison::winnerOutside(int row) const {
    if (row < 1 || row > int(items_.size())) return false;
    const Item& it = items_[row - 1];
    // The winner stays outside until this grid decides or clears the row, because setBestBuy sets
    // outsideCleared.
    return it.outside >= 0 && !it.outsideCleared;
}

// Places quotation index `quote` in the cell at (row, col). The first quotation for a cell inserts
// it, and a later one replaces the shown one only when quotationrule::countsOver does not keep the
// shown one on the strength of each quotation's stored flag and row number.
void Comparison::placePrice(int row, int col, int quote) {
    auto& cells = items_[row - 1].cells;
    auto it =
        std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    if (it == cells.end() || it->col != col) {
        it = cells.insert(it, Cell{col, quote, true, 0});
    } else {
        // By flag and row number, not by arrival: a server whose collation keeps case variants of a
        // code apart sends one cell's quotations in two runs.
        const Quotation &q = quotes_[quote], &shown = quotes_[it->quote];
        if (quotationrule::countsOver(shown.bestBuyStored == kY, shown.rno, q.bestBuyStored == kY, q.rno))
            return;
        it->quote = quote;
    }
    // The automatic decision reads the cell's text as a number; read it once here.
    const QString t = quotes_[quote].price.trimmed();
    // A cell with no price text, or whose price was null in the database, is blank: lowestCol
    // skips it and it counts as value 0.
    it->blank = t.isEmpty() || !quotes_[quote].priced;
    it->value = it->blank ? 0 : leadingNumber(t);
}

void Comparison::clearRowsToHead() {
    items_.clear();
    // Gives back the memory of a large previous build and not only its contents.
    items_.shrink_to_fit();
    itemRow_.clear();
}

void Comparison::pulse(qint64 done, qint64 total) {
    if (progress_ && done % kPulseEvery == 0) progress_(done, total);
}

void Comparison::say(const QString& msg) const {
    if (status_) status_(msg);
}

// Sorts the rows and drops duplicates, so {5, 2, 5} is announced as {2, 5}. Nothing is sent when
// no listener is set or no row changed.
void Comparison::announce(std::vector<int> rows) const {
    if (!decisionsChanged_ || rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    decisionsChanged_(rows);
}

void Comparison::noteFailure(const QString& proc, std::exception_ptr e) {
    // The failure list keeps every step that failed. readFailed_ is an index into it that marks
    // the one failure that voids the read.
    failures_.push_back({proc, errorlog::fromException(e)});
}

// ---- the build ----

const AppError* Comparison::readFault() const {
    // Only the failure marked as the read's counts here. Failures of the item fields or the
    // outside winners leave the grid shown.
    return readFailed_ >= 0 && readFailed_ < int(failures_.size()) ? &failures_[size_t(readFailed_)].error
                                                                   : nullptr;
}

// Returns true only on the paths that stop after saying why: a failed read, no quotations for the
// entered suppliers, or no items. Every other end, a full fill included, returns false.
bool Comparison::build(const CriteriaValue& c, bool showAllSuppliers) {
    criteria_ = c;
    failures_.clear();
    readFailed_ = -1;
    forgetHistory();
    built_ = false;
    // Before the flags are read: what the log holds after this, the grid may not have seen.
    logSeen_ = -1;
    try {
        logSeen_ = awardlog::lastLogNo(ctx_.conn());
    } catch (...) {
        // Without it other users' changes are found by the save alone.
    }
    // Left at -1, importedElsewhere stays silent for this grid, just as a -1 logSeen_ silences
    // markChangedElsewhere.
    importSeen_ = -1;
    try {
        importSeen_ = intakesql::lastImportNo(ctx_.conn());
    } catch (...) {
        // A database without the import record: no imports to hear of.
    }
    // The entered suppliers take the first supplier slots, and so the first supplier columns,
    // before the read appends the others it meets.
    addSupplierColumns(c);
    // A read that failed is told as the fault it was: nothing of it is laid out as a result.
    const auto readFailed = [this] {
        if (!readFault()) return false;
        clearGrid();
        say(readFault()->told());
        return true;
    };
    // A read led by supplier applies only when suppliers were entered and no item range or type
    // narrows the items. Otherwise the read is led by item.
    if (enteredSuppliers_ > 0 && c.stkNoB.isEmpty() && c.stkNoE.isEmpty() && c.lType.isEmpty()) {
        if (!readSupplierLed(c)) {
            if (readFailed()) return true;
            say(QStringLiteral("無報價資料"));
            return true;
        }
    } else {
        const ItemLed read = readItemLed(c);
        if (readFailed()) return true;
        switch (read) {
            case ItemLed::NoItems:
                say(QStringLiteral("在設定的條件下沒有任何物料可供比價"));
                return true;
            // Reached only when the read found no quotation: readItemLed has already said so and
            // emptied the rows, because a failed read was caught above.
            case ItemLed::NoQuotations:
                return false;
            case ItemLed::Read:
                break;
        }
    }
    // Items that nobody quoted and no supplier entered: nothing to compare, and nothing of the last
    // build may stay under its heads.
    if (std::none_of(supp_.begin(), supp_.end(), [](const SupplierColumn& s) { return !s.code.isEmpty(); })) {
        say(QStringLiteral("沒有報價資料"));
        clearGrid();
        return false;
    }
    // The columns must exist before fill(), which checks each quotation's column against cols()
    // and places prices by column number.
    if (!setColumns()) return false;
    fill();
    // fill() hides the columns of suppliers nobody entered. This then shows the ones that quoted,
    // if the caller asked for all suppliers.
    showOtherSuppliers(showAllSuppliers);
    return false;
}

void Comparison::forgetSuppliers() {
    // Also drops the cached last supplier and the prefetched supplier names, so a new read cannot
    // reuse indexes of the old list.
    supp_.clear();
    suppIndex_.clear();
    lastSuppText_.clear();
    lastSuppIdx_ = -1;
    suppNamesRead_.reset();
}

void Comparison::clearQuotations() {
    // The per-row lists and the outside winners index into quotes_ and items_, so they are cleared
    // with them.
    quotes_.clear();
    remarks_.clear();
    remarkIndex_.clear();
    unplacedSupp_.clear();
    rowStart_.clear();
    rowQuotes_.clear();
    outside_.clear();
}

void Comparison::clearWorkingTables() {
    forgetSuppliers();
    clearQuotations();
}

void Comparison::clearGrid() {
    clearRowsToHead();
    clearWorkingTables();
    // Back to the four fixed columns. A last supplier column and winner column of 0 mean that
    // there are none.
    cols_.resize(FirstSuppCol);
    lastSupplierCol_ = winnerCol_ = 0;
    built_ = false;
    forgetHistory();
}

// Takes up to five entered suppliers from the criteria and skips blank codes, using the code as
// the head when no name was given. They become supp_[0 .. enteredSuppliers_-1], which the rest of
// the class relies on.
void Comparison::addSupplierColumns(const CriteriaValue& c) {
    forgetSuppliers();
    enteredSuppliers_ = 0;
    for (int i = 0; i < 5; ++i) {
        const QString& code = c.suppNo[i];
        QString name = c.suppName[i];
        if (code.isEmpty()) continue;
        if (name.isEmpty()) name = code;
        const QString key = codecase::key(ctx_, code);
        // A code entered twice keeps its first slot in the index, so its quotations go to the
        // first of its columns.
        if (!suppIndex_.contains(key)) suppIndex_.insert(key, int(supp_.size()));
        supp_.push_back({code, name, QString::number(supp_.size() + 4)});
        ++enteredSuppliers_;
    }
}

// Makes one row per item code in the order the quotations arrive, then fills the item fields of
// those new rows in one batched look-up. An exception marks the failure as the read's, and outside
// winners are read only after a successful read.
bool Comparison::readSupplierLed(const CriteriaValue& c) {
    try {
        clearRowsToHead();
        cols_.resize(FirstSuppCol);
        clearQuotations();
        if (supp_.empty()) return false;
        std::vector<int> newRows;
        qint64 n = 0;
        QStringList codes;
        for (const auto& s : supp_) codes << s.code;
        const bool any = quotationreads::supplierLed(ctx_.conn(), ctx_, c, codes, [&](const QuotationRow& r) {
            const double rno = numericValue(r.rno());
            const QString stkNo = r.stkNo();
            const QString suppNo = r.suppNo();
            const QVariant poPrice = r.price();
            // The price text is the number in plain form. A null database price still gives a
            // quotation, but one marked as not priced.
            const QString price = plainNumber(numericValue(poPrice));
            const QString bestBuy = flagOf(r.bestBuyText());
            const QString key = codecase::key(ctx_, stkNo);
            // The first quotation of an item code creates its row, and later case variants of the
            // code land in the same row.
            int row = itemRow_.value(key, 0);
            if (row == 0) {
                Item it;
                it.code = stkNo;
                items_.push_back(std::move(it));
                row = int(items_.size());
                itemRow_.insert(key, row);
                newRows.push_back(row);
            }
            addQuotation(row, rno, suppNo, price, bestBuy, !poPrice.isNull(), r.remark(), r.poNum());
            pulse(++n);
        });
        if (!any) return false;
        fillItemFields(newRows);
    } catch (...) {
        readFailed_ = int(failures_.size());
        noteFailure("GetData");
        return false;
    }
    readOutsideWinners(c);
    return true;
}

// The grid shows only the entered suppliers: a winner among the others must be seen, and taken off
// when this grid decides the item.
void Comparison::readOutsideWinners(const CriteriaValue& c) {
    try {
        QStringList codes;
        for (int i = 0; i < enteredSuppliers_; ++i) codes << supp_[size_t(i)].code;
        QHash<QString, QString> names;
        for (OutsideWinnerRow& w : quotationreads::outsideWinners(ctx_.conn(), ctx_, c, codes)) {
            const int row = itemRow_.value(codecase::key(ctx_, w.stkNo), 0);
            if (row == 0) continue;
            outside_.push_back({row, qint64(w.rno), std::move(w.suppNo), {}});
        }
        for (OutsideWinner& w : outside_) {
            const QString key = codecase::key(ctx_, w.suppNo);
            auto it = names.constFind(key);
            if (it == names.constEnd()) {
                QString name = quotationreads::supplierShortName(ctx_, w.suppNo);
                it = names.insert(key, name.isEmpty() ? w.suppNo : name);
            }
            w.name = *it;
        }
        // Stable, so the database order holds within a row. fill() gives each item the first
        // winner of its row, and planRows searches this list by row.
        std::stable_sort(outside_.begin(), outside_.end(),
                         [](const OutsideWinner& a, const OutsideWinner& b) { return a.row < b.row; });
    } catch (...) {
        // The save still finds such a winner and refuses rather than leave two.
        outside_.clear();
        noteFailure("GetData");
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
            quotationreads::itemFields(ctx_.conn(), ctx_, codes, [&](ItemRow&& r) {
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

// Takes its connection and context as arguments, so it can run on a second connection. Each row
// number is the list size after the push, so it is 1-based, and a duplicate code key keeps its
// first row.
Comparison::ItemList Comparison::readItemList(DbConnection& db, const DataContext& ctx,
                                              const CriteriaValue& c,
                                              const std::function<void(qint64 done)>& tick) {
    ItemList l;
    // Room for all at once: a growing list is copied and new memory touched at each step.
    const qint64 count = std::max<qint64>(quotationreads::itemCount(db, ctx, c), 0);
    l.items.reserve(size_t(count));
    l.rowOf.reserve(qsizetype(count));
    qint64 n = 0;
    quotationreads::rangeItems(db, ctx, c, [&](ItemRow&& r) {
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
        // An empty optional makes addQuotation look each new supplier up one by one.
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
    // Waits for the item read once and keeps the answer: later calls return whether any items
    // came. A failed item read is marked as the read's failure and counts as no items.
    const auto takeItems = [&] {
        if (!haveItems) {
            try {
                ItemList l = itemRead.take();
                items_ = std::move(l.items);
                itemRow_ = std::move(l.rowOf);
                suppNamesRead_ = std::move(l.suppNames);
            } catch (...) {
                readFailed_ = int(failures_.size());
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
        // The count serves both the progress total and the reservation, and a negative count
        // reserves nothing.
        const qint64 count = quotationreads::quotationCount(ctx_.conn(), ctx_, c);
        quotes_.reserve(size_t(std::max<qint64>(count, 0)));
        any = quotationreads::periodQuotations(ctx_.conn(), ctx_, c, [&](const QuotationRow& r) {
            // The first quotation waits for the items, and with none there is nothing to place, so
            // streaming stops at once.
            if (n == 0 && !takeItems()) throw NoItemsToPlace{};
            pulse(++n, count);
            const int row = itemRow_.value(codecase::key(ctx_, r.stkNo()), 0);
            // Quotations of items that are not in the item list are dropped.
            if (row == 0) return;
            const QVariant poPrice = r.price();
            addQuotation(row, numericValue(r.rno()), r.suppNo(), plainNumber(numericValue(poPrice)),
                         flagOf(r.bestBuyText()), !poPrice.isNull(), r.remark(), r.poNum());
        });
    } catch (const NoItemsToPlace&) {
        return ItemLed::NoItems;
    } catch (...) {
        // The exception is kept before takeItems, whose own catch would replace the current
        // exception. If the item read failed too, its failure is the one told and the quotation
        // failure is not recorded.
        const std::exception_ptr e = std::current_exception();
        if (!takeItems() && readFailed_ >= 0) return ItemLed::NoItems;
        readFailed_ = int(failures_.size());
        noteFailure("GetPOData", e);
        return ItemLed::NoQuotations;
    }
    // Even with no quotations the item read must be waited for, so that its failure or emptiness
    // is told first.
    if (!takeItems()) return ItemLed::NoItems;
    if (!any) {
        say(QStringLiteral("沒有報價資料"));
        clearRowsToHead();
        return ItemLed::NoQuotations;
    }
    return ItemLed::Read;
}

// Adds one quotation and returns its column, or 0 when its supplier could not be resolved. Remarks
// are kept once each, trimmed, and a quotation holds the remark's index (-1 for none). A missing
// quantity is stored as NaN, which poNum() gives back as an invalid QVariant.
int Comparison::addQuotation(int row, double rno, const QString& suppNo, const QString& price,
                             const QString& bestBuy, bool priced, const QString& remark,
                             const QVariant& poNum) {
    bool added = false;
    int remarkAt = -1;
    if (const QString text = remark.trimmed(); !text.isEmpty()) {
        remarkAt = remarkIndex_.value(text, -1);
        if (remarkAt < 0) {
            remarkAt = int(remarks_.size());
            remarks_.push_back(text);
            remarkIndex_.insert(text, remarkAt);
        }
    }
    const double number =
        poNum.isNull() || !poNum.isValid() ? std::numeric_limits<double>::quiet_NaN() : numericValue(poNum);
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
                // A supplier met for the first time gets the next slot, whose column is its index
                // plus four. The name comes from the prefetched list when there is one, else from
                // a look-up, and falls back to the code.
                idx = int(supp_.size());
                supp_.push_back({suppNo, name, QString::number(supp_.size() + 4)});
                suppIndex_.insert(key, idx);
            }
            lastSuppText_ = suppNo;
            lastSuppIdx_ = idx;
        }
        // The edited and the stored flag both start as read, so a new quotation counts as
        // unchanged.
        quotes_.push_back(
            {row, supp_[size_t(idx)].listNo.toInt(), rno, price, bestBuy, bestBuy, priced, remarkAt, number});
        added = true;
        return quotes_.back().col;
    } catch (...) {
        // The quotation stays, in no supplier's column, as when its supplier could not be looked up.
        if (!added) {
            // Keyed by the index the quotation is about to take, so suppNoOf can still give its
            // supplier code.
            unplacedSupp_.insert(int(quotes_.size()), suppNo);
            quotes_.push_back({row, 0, rno, price, bestBuy, bestBuy, priced, remarkAt, number});
        }
        noteFailure("AddPOdata");
        return 0;
    }
}

// With three suppliers the supplier columns are 4 to 6, lastSupplierCol_ is 6 and the winner
// column is 7. Every column is unhidden here, and fill() then hides the ones it must.
bool Comparison::setColumns() {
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
        return true;
    } catch (...) {
        noteFailure("SetGrid");
        return false;
    }
}

// Lays the quotations into the cells and builds the per-row lists. Only columns of suppliers
// nobody entered start hidden and marked unquoted, so an entered supplier's column shows even when
// it is empty. Every row starts hidden until one of its quotations shows it. A quotation outside
// the grid aborts the fill as a noted failure.
void Comparison::fill() {
    try {
        for (int c = enteredSuppliers_ + FirstSuppCol; c <= lastSupplierCol_ && c < cols(); ++c) {
            cols_[c].hidden = true;
            cols_[c].quoted = false;
        }
        for (auto& it : items_) {
            it.hidden = true;
            it.cells.clear();
            it.outside = -1;
            it.outsideCleared = false;
        }
        const int nq = int(quotes_.size());
        const int nRows = int(items_.size());
        rowStart_.assign(size_t(nRows) + 2, 0);
        for (int i = 0; i < nq; ++i) {
            const Quotation& q = quotes_[i];
            if (q.row < 1 || q.row > nRows || q.col < 0 || q.col >= cols())
                throw AppError(381, "Subscript out of range");
            Item& it = items_[q.row - 1];
            // Column 0 (unplaced) and the winner column get no cell, but the row and the column
            // are still shown.
            if (q.col >= FirstSuppCol && q.col != winnerCol_) placePrice(q.row, q.col, i);
            it.hidden = false;
            cols_[q.col].hidden = false;
            cols_[q.col].quoted = true;
            // A counting sort: the count for row r goes into slot r + 1, so after the prefix sum
            // row r runs from rowStart_[r] to rowStart_[r+1]. With two quotations on row 1 and one
            // on row 2 the counts [0,0,2,1] become [0,0,2,3].
            ++rowStart_[size_t(q.row) + 1];
            pulse(i + 1, nq);
        }
        // Each row's quotations in one list: a decision touches all of them.
        for (size_t r = 1; r < rowStart_.size(); ++r) rowStart_[r] += rowStart_[r - 1];
        rowQuotes_.assign(size_t(nq), 0);
        std::vector<int> next(rowStart_.begin(), rowStart_.end() - 1);
        // Within a row the quotations stay in quotes_ order, and the undo snapshots depend on that
        // order.
        for (int i = 0; i < nq; ++i) rowQuotes_[size_t(next[size_t(quotes_[i].row)]++)] = i;
        // Walking backward leaves each item pointing at the first outside winner of its row.
        for (int i = int(outside_.size()) - 1; i >= 0; --i) items_[outside_[size_t(i)].row - 1].outside = i;
        // A grid with no quotation counts as not built, which keeps the checks for other users'
        // changes silent.
        built_ = nq > 0;
    } catch (...) {
        noteFailure("DataFill");
    }
}

// Only columns of other suppliers that hold a quotation are toggled, and empty ones stay hidden
// either way.
void Comparison::showOtherSuppliers(bool show) {
    for (int c = enteredSuppliers_ + FirstSuppCol; c <= lastSupplierCol_ && c < cols(); ++c)
        if (cols_[c].quoted) cols_[c].hidden = !show;
}

// ---- the decision ----

double Comparison::rowNumber(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? quotes_[c->quote].rno : -1;
}

// The first supplier cell in column order whose edited flag is Y, or 0 when there is none. The
// winner column and column 0 never count.
int Comparison::chosenCol(int row) const {
    if (row < 1 || row > int(items_.size())) return 0;
    for (const Cell& c : items_[row - 1].cells)
        if (c.col >= FirstSuppCol && c.col <= lastSupplierCol_ && quotes_[c.quote].bestBuyEdit == kY)
            return c.col;
    return 0;
}

bool Comparison::decided(int row) const {
    return chosenCol(row) > 0 || winnerOutside(row);
}

QString Comparison::winnerText(int row) const {
    const int col = chosenCol(row);
    if (col > 0) return head(col);
    // An outside winner is shown by its supplier's name followed by the outside mark.
    if (winnerOutside(row)) return outside_[size_t(items_[row - 1].outside)].name + outsideMark();
    return {};
}

// A column of 0, or one outside the supplier columns, clears every flag of the row. Without a
// department every quotation of the row in the chosen column is flagged, the hidden ones sharing
// the cell included. Either way the row's outside winner counts as taken off.
void Comparison::setBestBuy(int row, int chosenCol) {
    if (row < 1 || row > int(items_.size())) return;
    const Cell* chosen = cell(row, chosenCol);
    if (chosenCol < FirstSuppCol || chosenCol > lastSupplierCol_) chosen = nullptr;
    // With a department the save goes by row number: only the quotation the buyer sees is chosen.
    const bool byRow = !criteria_.deptNo.isEmpty();
    const auto [from, to] = quotesOf(row);
    for (const int* i = from; i != to; ++i) {
        Quotation& q = quotes_[*i];
        const bool y = chosen && q.col == chosenCol && (!byRow || *i == chosen->quote);
        q.bestBuyEdit = y ? kY : QString();
    }
    items_[row - 1].outsideCleared = true;
}

// Returns false only for a column outside the supplier columns. Rows that are not selected, or
// that have no quotation there, are left as they are, and all changed rows form one undo step.
bool Comparison::chooseColumn(int col, const std::function<bool(int row)>& selected) {
    if (col < FirstSuppCol || col > lastSupplierCol_) return false;
    std::vector<RowDecision> before;
    for (int row = 1; row < rows(); ++row) {
        if (!selected(row) || rowNumber(row, col) <= 0) continue;
        before.push_back(decisionOf(row));
        items_[row - 1].how = awardlog::How::Hand;
        setBestBuy(row, col);
    }
    record(std::move(before));
    return true;
}

// The strict comparison makes the leftmost column win a tie: 10 in column 4 and 10 in column 6
// give column 4. Blank cells and a row without any price give 0.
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

// Hidden rows are skipped, and with keepDecided rows that already have a winner, one outside the
// grid included, are skipped too.
void Comparison::autoSelect(bool keepDecided) {
    std::vector<RowDecision> before;
    for (int row = 1; row < rows(); ++row) {
        Item& it = items_[row - 1];
        if (it.hidden || (keepDecided && decided(row))) continue;
        const int bestCol = lowestCol(row);
        // A winner at the lowest price (a tie included) already is what 自動決價 would choose.
        if (bestCol == 0 || chosenAtLowest(row)) continue;
        before.push_back(decisionOf(row));
        it.how = awardlog::How::Auto;
        setBestBuy(row, bestCol);
    }
    record(std::move(before));
}

// Counts the decided rows that autoSelect(false) would change. Undecided rows are not counted,
// because a winner there replaces nothing.
int Comparison::decisionsAutoWouldReplace() const {
    int n = 0;
    for (int row = 1; row < rows(); ++row) {
        const Item& it = items_[row - 1];
        if (it.hidden || !decided(row)) continue;
        if (lowestCol(row) != 0 && !chosenAtLowest(row)) ++n;
    }
    return n;
}

// Hidden rows are not cleared even when selected.
void Comparison::clearRows(const std::function<bool(int row)>& selected) {
    if (rows() <= 1) return;
    std::vector<RowDecision> before;
    for (int row = 1; row < rows(); ++row) {
        Item& it = items_[row - 1];
        if (!selected(row) || it.hidden) continue;
        before.push_back(decisionOf(row));
        it.how = awardlog::How::Clear;
        setBestBuy(row, 0);
    }
    record(std::move(before));
}

// A row differs from the database when any edited flag differs from the stored one, or when it has
// an outside winner that this grid took off.
bool Comparison::rowChanged(int row) const {
    const Item& it = items_[row - 1];
    if (it.outside >= 0 && it.outsideCleared) return true;
    const auto [from, to] = quotesOf(row);
    return std::any_of(from, to,
                       [this](int i) { return quotes_[i].bestBuyEdit != quotes_[i].bestBuyStored; });
}

// Each outside winner of a taken-off row counts as one more change, so a row with two such winners
// adds two.
int Comparison::changedQuotations() const {
    int n = 0;
    for (const Quotation& q : quotes_)
        if (q.bestBuyEdit != q.bestBuyStored) ++n;
    for (const OutsideWinner& w : outside_) {
        const Item& it = items_[w.row - 1];
        if (it.outside >= 0 && it.outsideCleared) ++n;
    }
    return n;
}

// The rows are collected before the reset so that listeners hear of them, rows that only had a
// reason included. The way each row was decided (how) is not reset.
void Comparison::discardDecisions() {
    std::vector<int> changed;
    for (int row = 1; row < rows(); ++row)
        if (rowChanged(row) || !items_[row - 1].reason.isEmpty()) changed.push_back(row);
    for (Quotation& q : quotes_) q.bestBuyEdit = q.bestBuyStored;
    for (int row = 1; row < rows(); ++row) {
        Item& it = items_[row - 1];
        it.outsideCleared = false;
        it.reason.clear();
        it.note.clear();
    }
    forgetHistory();
    announce(std::move(changed));
}

// ---- undo ----

Comparison::RowDecision Comparison::decisionOf(int row) const {
    RowDecision d;
    d.row = row;
    const auto [from, to] = quotesOf(row);
    d.edits.reserve(size_t(to - from));
    for (const int* i = from; i != to; ++i) d.edits.push_back(quotes_[*i].bestBuyEdit);
    const Item& it = items_[row - 1];
    // Only a winner outside the grid gives the mark a meaning.
    d.outsideCleared = it.outsideCleared && it.outside >= 0;
    d.how = it.how;
    return d;
}

void Comparison::restore(const RowDecision& d) {
    if (d.row < 1 || d.row > int(items_.size())) return;
    const auto [from, to] = quotesOf(d.row);
    size_t k = 0;
    // k also stops at the snapshot's length, so a shorter snapshot is not read past its end.
    for (const int* i = from; i != to && k < d.edits.size(); ++i, ++k) quotes_[*i].bestBuyEdit = d.edits[k];
    Item& it = items_[d.row - 1];
    it.outsideCleared = d.outsideCleared;
    it.how = d.how;
}

// Rows whose decision did not change are dropped, for instance choosing a column that already won.
// When nothing changed, no step is added and the redo list is kept. Otherwise the new step clears
// it.
void Comparison::record(std::vector<RowDecision>&& before) {
    DecisionStep step;
    for (RowDecision& b : before) {
        RowDecision a = decisionOf(b.row);
        if (a.sameDecision(b)) continue;
        step.before.push_back(std::move(b));
        step.after.push_back(std::move(a));
    }
    if (step.before.empty()) return;
    std::vector<int> changed;
    for (const RowDecision& d : step.after) changed.push_back(d.row);
    undo_.push_back(std::move(step));
    redo_.clear();
    announce(std::move(changed));
}

// Moves the newest step from one list to the other, restoring its before or after decisions.
// Returns the smallest row touched, or 0 when there was nothing to replay.
int Comparison::replay(std::vector<DecisionStep>& from, std::vector<DecisionStep>& to, bool back) {
    if (from.empty()) return 0;
    DecisionStep step = std::move(from.back());
    from.pop_back();
    int first = 0;
    std::vector<int> changed;
    for (const RowDecision& d : back ? step.before : step.after) {
        restore(d);
        if (first == 0 || d.row < first) first = d.row;
        changed.push_back(d.row);
    }
    to.push_back(std::move(step));
    announce(std::move(changed));
    return first;
}

int Comparison::undo() {
    return replay(undo_, redo_, true);
}

int Comparison::redo() {
    return replay(redo_, undo_, false);
}

void Comparison::forgetHistory() {
    undo_.clear();
    // shrink_to_fit frees the snapshots of a long session and not just their count.
    undo_.shrink_to_fit();
    redo_.clear();
    redo_.shrink_to_fit();
}

// ---- find and copy ----

int Comparison::findItem(const QString& part, int after, bool forward) const {
    const QString p = part.trimmed();
    const int n = int(items_.size());
    if (p.isEmpty() || n == 0) return 0;
    int row = std::clamp(after, 0, n + 1);
    for (int k = 0; k < n; ++k) {
        row = forward ? (row >= n ? 1 : row + 1) : (row <= 1 ? n : row - 1);
        const Item& it = items_[row - 1];
        if (it.hidden) continue;
        if (it.code.contains(p, Qt::CaseInsensitive) || it.name.contains(p, Qt::CaseInsensitive)) return row;
    }
    return 0;
}

namespace {
// Only cells holding a tab, line break or quote are quoted, with their quotes doubled: a"b becomes
// "a""b".
QString tabCell(const QString& text) {
    static const QRegularExpression special(QStringLiteral("[\\t\\r\\n\"]"));
    if (!text.contains(special)) return text;
    QString q = text;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}
}  // namespace

// Gives the head line, then the listed rows in the order given, with shown columns only. Hidden
// rows and rows out of range are dropped.
QString Comparison::tabSeparated(const std::vector<int>& rowList) const {
    std::vector<int> shown;
    for (int c = 0; c < cols(); ++c)
        if (!colHidden(c)) shown.push_back(c);
    const auto line = [&](int row) {
        QStringList cells;
        for (int c : shown) cells << tabCell(text(row, c));
        return cells.join('\t') + '\n';
    };
    QString out = line(0);
    for (int row : rowList)
        if (row >= 1 && row < rows() && !rowHidden(row)) out += line(row);
    return out;
}

// True when the chosen cell is blank or isLowestPrice rejects its price against the row's lowest.
// Undecided rows, outside winners and rows with no priced cell give false.
bool Comparison::notLowestReal(int row) const {
    const int col = chosenCol(row);
    if (col == 0) return false;
    const Cell* chosen = cell(row, col);
    const int low = lowestCol(row);
    if (low == 0 || !chosen) return false;
    return chosen->blank || !isLowestPrice(chosen->value, cell(row, low)->value);
}

// Unlike notLowestReal, a blank chosen cell is not at the lowest price.
bool Comparison::chosenAtLowest(int row) const {
    const int col = chosenCol(row);
    const int low = lowestCol(row);
    if (col == 0 || low == 0) return false;
    const Cell* chosen = cell(row, col);
    return chosen && !chosen->blank && isLowestPrice(chosen->value, cell(row, low)->value);
}

// Rows changed in this grid whose winner is not at the lowest price. With withoutReason, rows that
// already have a reason are left out.
std::vector<int> Comparison::rowsNeedingReason(bool withoutReason) const {
    std::vector<int> out;
    for (int row = 1; row < rows(); ++row)
        if (rowChanged(row) && notLowestReal(row) && !(withoutReason && !items_[row - 1].reason.isEmpty()))
            out.push_back(row);
    return out;
}

void Comparison::setReason(int row, const QString& reason, const QString& note) {
    setReasons({{row, reason, note}});
}

// Reasons and notes are stored trimmed and are not part of undo. Unchanged rows and rows out of
// range are skipped, and every changed row is announced at once.
void Comparison::setReasons(const std::vector<RowReason>& reasons) {
    std::vector<int> changed;
    for (const RowReason& r : reasons) {
        if (r.row < 1 || r.row > int(items_.size())) continue;
        Item& it = items_[r.row - 1];
        const QString reason = r.reason.trimmed(), note = r.note.trimmed();
        if (reason == it.reason && note == it.note) continue;
        it.reason = reason;
        it.note = note;
        changed.push_back(r.row);
    }
    announce(std::move(changed));
}

QString Comparison::reason(int row) const {
    return row >= 1 && row <= int(items_.size()) ? items_[row - 1].reason : QString();
}

QString Comparison::note(int row) const {
    return row >= 1 && row <= int(items_.size()) ? items_[row - 1].note : QString();
}

// ---- the save ----

SaveConflict::SaveConflict(int items)
    : AppError(kNumber, QStringLiteral("其他使用者已變更 %1 項決標資料,請重新查詢").arg(items)),
      items_(items) {}

SaveConflict::SaveConflict(std::vector<int> rows) : SaveConflict(int(rows.size())) {
    rows_ = std::move(rows);
}

ReasonMissing::ReasonMissing(int items)
    : AppError(kNumber, QStringLiteral("有 %1 項非最低價決標未填原因,請填寫決標原因後再存檔").arg(items)),
      items_(items) {}

// For each changed row it gives what the grid believed the database held: every quotation's number
// with its stored flag, and the outside winners' numbers. It then adds the choice, by row number
// when a department is set, else by supplier code.
std::vector<saveplan::Row> Comparison::planRows(const std::vector<int>& changedRows) const {
    const bool byRow = !criteria_.deptNo.isEmpty();
    std::vector<saveplan::Row> out;
    out.reserve(changedRows.size());
    for (int row : changedRows) {
        const Item& it = items_[row - 1];
        saveplan::Row r;
        r.row = row;
        r.stkNo = it.code;
        const auto [from, to] = quotesOf(row);
        for (const int* i = from; i != to; ++i)
            r.known.emplace_back(qint64(quotes_[*i].rno), quotes_[*i].bestBuyStored);
        // outside_ is in row order.
        for (auto w = std::lower_bound(outside_.begin(), outside_.end(), row,
                                       [](const OutsideWinner&o, int v) { return o.row < v; });
             w != outside_.end() && w->row == row; ++w)
            r.outsideKnown.push_back(w->rno);
        if (const int col = chosenCol(row); col > 0) {
            if (byRow)
                r.chosenRno = qint64(rowNumber(row, col));
            else
                r.chosenSupp = suppNoOf(quotes_[size_t(cell(row, col)->quote)]);
        }
        r.how = it.how;
        r.reason = it.reason;
        r.note = it.note;
        out.push_back(std::move(r));
    }
    return out;
}

// Nothing changed means nothing is written and the history is cleared. Rows at a price other than
// the lowest without a reason stop the save when awardreasons::required says reasons are needed.
// The rows are read again under the period lock, and saveplan decides whether they conflict and
// what to write.
Comparison::SaveResult Comparison::save(DbConnection& db, const locking::Waiting& waiting) {
    SaveResult result;
    std::vector<int> changedRows;
    for (int row = 1; row < rows(); ++row)
        if (rowChanged(row)) changedRows.push_back(row);
    if (changedRows.empty()) {
        forgetHistory();
        return result;
    }
    if (const std::vector<int> missing = rowsNeedingReason(true);
        !missing.empty() && awardreasons::required(ctx_))
        throw ReasonMissing(int(missing.size()));
    const std::vector<saveplan::Row> planned = planRows(changedRows);
    QStringList codes;
    for (const saveplan::Row& r : planned) codes << r.stkNo;
    // Many items: one read of the period is cheaper than lists of codes.
    constexpr qsizetype kCodesPerRead = 500, kReadWholePeriod = 2000;
    // With more than 2000 codes the whole period is read at once. Otherwise the codes go in groups
    // of 500.
    if (codes.size() > kReadWholePeriod) codes.clear();

    QHash<qint64, QString> after;  // row number -> the flag the database holds after the save
    const auto attempt = [&] {
        DbTransaction tx(db);
        locking::lockPeriod(ctx_, db, criteria_.storedB(), criteria_.storedE(), false, waiting);
        std::vector<DecisionRow> found;
        // The last callback cuts found back to what it held before this group, so that rows of
        // this group are not kept twice.
        const auto readSome = [&](const QStringList& some) {
            const size_t keep = found.size();
            decisionwrites::readRows(
                ctx_, db, criteria_, some, [&](DecisionRow&& d) { found.push_back(std::move(d)); }, waiting,
                [&] { found.resize(keep); });
        };
        // An empty list reads the whole period.
        if (codes.isEmpty()) readSome({});
        for (qsizetype from = 0; from < codes.size(); from += kCodesPerRead)
            readSome(codes.mid(from, kCodesPerRead));

        saveplan::Plan plan = saveplan::plan(ctx_, planned, found, loggedAs_);
        if (!plan.conflicts.empty()) throw SaveConflict(std::move(plan.conflicts));
        const qint64 total = qint64(plan.writes.size());
        decisionwrites::writeFlags(db, plan.writes, [&](qint64 done) {
            if (progress_) progress_(done, total);
        });
        if (logAwards_) {
            awardlog::append(ctx_, db, {user_, criteria_.storedB(), criteria_.storedE()}, plan.changes);
            if (!plan.changes.empty())
                awardlog::notifyChange(ctx_, db, criteria_.storedB(), criteria_.storedE());
        }
        locking::commit(ctx_, tx, waiting);
        // after and result are set only once the commit returns, so an attempt that throws leaves
        // both untouched for the retry.
        after = std::move(plan.after);
        result = {plan.items, int(plan.writes.size()), logAwards_ ? int(plan.changes.size()) : 0};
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
    for (int row : changedRows) {
        const auto [from, to] = quotesOf(row);
        for (const int* i = from; i != to; ++i) {
            Quotation& q = quotes_[*i];
            // The stored and edited flags both take what the database now holds. A quotation
            // absent from the plan's answer gets an empty flag.
            q.bestBuyStored = q.bestBuyEdit = after.value(qint64(q.rno));
        }
        Item& it = items_[row - 1];
        // The save has dealt with any outside winner of these rows, so they no longer show one.
        it.outside = -1;
        it.outsideCleared = false;
        it.reason.clear();
        it.note.clear();
    }
    forgetHistory();
    announce(std::move(changedRows));
    return result;
}

// ---- another buyer's changes ----

bool Comparison::reloadRows(DbConnection& db, const std::vector<int>& rows) {
    std::vector<int> valid;
    QStringList codes;
    for (int row : rows)
        if (row >= 1 && row <= int(items_.size())) {
            valid.push_back(row);
            codes << items_[row - 1].code;
        }
    if (valid.empty()) return true;
    QSet<int> wanted(valid.begin(), valid.end());
    std::vector<DecisionRow> found;
    constexpr qsizetype kCodesPerRead = 500;
    for (qsizetype from = 0; from < codes.size(); from += kCodesPerRead)
        decisionwrites::peekRows(ctx_, db, criteria_, codes.mid(from, kCodesPerRead),
                                 [&](DecisionRow&& d) { found.push_back(std::move(d)); });

    // Every quotation of those rows must be one the grid shows, or a winner it shows outside.
    QSet<qint64> inGrid;
    for (int row : valid) {
        const auto [from, to] = quotesOf(row);
        for (const int* i = from; i != to; ++i) inGrid.insert(qint64(quotes_[*i].rno));
    }
    QSet<QString> enteredKeys;
    for (int i = 0; i < enteredSuppliers_ && i < int(supp_.size()); ++i)
        enteredKeys.insert(codecase::key(ctx_, supp_[size_t(i)].code));
    QHash<qint64, QString> flagOf;
    std::vector<OutsideWinner> outside;
    for (const DecisionRow& d : found) {
        const int row = itemRow_.value(codecase::key(ctx_, d.stkNo), 0);
        if (!wanted.contains(row)) continue;
        flagOf.insert(d.rno, d.flag);
        if (inGrid.contains(d.rno)) continue;
        // A quotation the grid does not show: one of a supplier a grid of entered suppliers leaves out
        // (a winner shows outside), else one it does not know.
        const bool entered = enteredSuppliers_ == 0 || enteredKeys.contains(codecase::key(ctx_, d.suppNo));
        // With no entered suppliers every supplier counts as entered, so any quotation the grid
        // lacks returns false.
        if (entered) return false;
        if (d.flag == kY) outside.push_back({row, d.rno, d.suppNo, {}});
    }
    // Each quotation the grid shows must still be in the database.
    for (qint64 rno : inGrid)
        if (!flagOf.contains(rno)) return false;

    for (OutsideWinner& w : outside) {
        const QString name = quotationreads::supplierShortName(ctx_, w.suppNo);
        w.name = name.isEmpty() ? w.suppNo : name;
    }
    // Who changed them and when: the latest log record of each item.
    QHash<QString, QString> who;
    for (const awardlog::Entry& e :
         awardlog::readItems(ctx_, db, criteria_.storedB(), criteria_.storedE(), criteria_.deptNo, codes))
        who.insert(codecase::key(ctx_, e.stkNo), e.userId + " " + e.time);

    for (int row : valid) {
        const auto [from, to] = quotesOf(row);
        for (const int* i = from; i != to; ++i) {
            Quotation& q = quotes_[*i];
            q.bestBuyStored = q.bestBuyEdit = flagOf.value(qint64(q.rno));
        }
        Item& it = items_[row - 1];
        it.outsideCleared = false;
        it.reason.clear();
        it.note.clear();
        // Without a log record the row is marked as changed by other users in general, and the
        // pending mark is replaced by this known change.
        it.changedBy = who.value(codecase::key(ctx_, it.code), QStringLiteral("其他使用者"));
        it.pendingBy.clear();
    }
    outside_.erase(std::remove_if(outside_.begin(), outside_.end(),
                                  [&](const OutsideWinner& w) { return wanted.contains(w.row); }),
                   outside_.end());
    outside_.insert(outside_.end(), outside.begin(), outside.end());
    std::stable_sort(outside_.begin(), outside_.end(),
                     [](const OutsideWinner& a, const OutsideWinner& b) { return a.row < b.row; });
    // The outside winners are rebuilt for every row, because the indexes into outside_ have moved.
    for (Item& it : items_) it.outside = -1;
    for (int i = int(outside_.size()) - 1; i >= 0; --i) items_[outside_[size_t(i)].row - 1].outside = i;
    // The steps before it would put back decisions made over another state.
    forgetHistory();
    announce(std::move(valid));
    return true;
}

// Works only after a build that knew the last log number. Every record read advances logSeen_, the
// user's own included, so each record is read once. Records of the user's own name, in any case,
// and of items the grid lacks mark nothing. Returns a message with the users and the number of
// rows, or empty text.
QString Comparison::markChangedElsewhere(DbConnection& db) {
    if (logSeen_ < 0 || !built_) return {};
    const std::vector<awardlog::Entry> entries =
        awardlog::readSince(ctx_, db, criteria_.storedB(), criteria_.storedE(), criteria_.deptNo, logSeen_);
    QStringList users;
    QSet<int> rows;
    for (const awardlog::Entry& e : entries) {
        logSeen_ = std::max(logSeen_, e.logNo);
        if (e.userId.compare(user_, Qt::CaseInsensitive) == 0) continue;
        const int row = itemRow_.value(codecase::key(ctx_, e.stkNo), 0);
        if (row == 0) continue;
        // A later record for the same item replaces the mark, so the last one read shows.
        items_[row - 1].pendingBy = e.userId + " " + e.time;
        rows.insert(row);
        const QString who = e.userId.isEmpty() ? QStringLiteral("其他使用者") : e.userId;
        if (!users.contains(who)) users << who;
    }
    if (rows.isEmpty()) return {};
    announce({rows.begin(), rows.end()});
    return QStringLiteral("%1 已變更 %2 項決標資料").arg(users.join(QStringLiteral("、"))).arg(rows.size());
}

// Works like markChangedElsewhere, but marks no row: it counts the distinct items imported by
// others, items the grid does not hold included, and tells the user to query again.
QString Comparison::importedElsewhere(DbConnection& db) {
    if (importSeen_ < 0 || !built_) return {};
    QStringList users;
    QSet<QString> items;
    for (const intakesql::ImportSeen& e : intakesql::importsSince(
             ctx_, db, criteria_.storedB(), criteria_.storedE(), criteria_.deptNo, importSeen_)) {
        importSeen_ = std::max(importSeen_, e.no);
        if (e.userId.compare(user_, Qt::CaseInsensitive) == 0) continue;
        items.insert(codecase::key(ctx_, e.stkNo));
        const QString who = e.userId.isEmpty() ? QStringLiteral("其他使用者") : e.userId;
        if (!users.contains(who)) users << who;
    }
    if (items.isEmpty()) return {};
    return QStringLiteral("%1 已匯入 %2 項報價,重新查詢後顯示")
        .arg(users.join(QStringLiteral("、")))
        .arg(items.size());
}

QString Comparison::pendingChange(int row) const {
    return row >= 1 && row <= int(items_.size()) ? items_[row - 1].pendingBy : QString();
}

// With exceptUnsaved, rows carrying this grid's unsaved changes are left out.
std::vector<int> Comparison::rowsChangedElsewhere(bool exceptUnsaved) const {
    std::vector<int> out;
    for (int row = 1; row <= int(items_.size()); ++row)
        if (!items_[row - 1].pendingBy.isEmpty() && !(exceptUnsaved && rowChanged(row))) out.push_back(row);
    return out;
}

QString Comparison::changedBy(int row) const {
    return row >= 1 && row <= int(items_.size()) ? items_[row - 1].changedBy : QString();
}

QString Comparison::remark(int row, int col) const {
    const Cell* c = cell(row, col);
    if (!c) return {};
    const int at = quotes_[size_t(c->quote)].remark;
    return at >= 0 ? remarks_[size_t(at)] : QString();
}

QVariant Comparison::poNum(int row, int col) const {
    const Cell* c = cell(row, col);
    if (!c) return {};
    const double n = quotes_[size_t(c->quote)].poNum;
    return std::isnan(n) ? QVariant() : QVariant(n);
}

// Cells without a remark form a group of their own. With remarks A, A and B, the B cell differs
// and the A cells do not. With A and B the two groups tie, so both cells differ. A row whose cells
// all share one remark never differs.
bool Comparison::remarkDiffers(int row, int col) const {
    const Cell* own = cell(row, col);
    if (!own) return false;
    const int mine = quotes_[size_t(own->quote)].remark;
    // How many cells of the row share each remark; the most common one is the row's.
    std::vector<std::pair<int, int>> counts;  // remark, cells
    for (const Cell& c : cellsOf(row)) {
        const int r = quotes_[size_t(c.quote)].remark;
        auto it = std::find_if(counts.begin(), counts.end(), [r](const auto& p) { return p.first == r; });
        if (it == counts.end())
            counts.emplace_back(r, 1);
        else
            ++it->second;
    }
    if (counts.size() < 2) return false;
    int most = 0, tied = 0, mineCount = 0;
    for (const auto& [r, n] : counts) {
        if (n > most) {
            most = n;
            tied = 1;
        } else if (n == most) {
            ++tied;
        }
        if (r == mine) mineCount = n;
    }
    return mineCount < most || tied > 1;
}

// Gives one line each for the remark, the quantity and a warning that the remark differs from the
// row's, and skips the lines that do not apply.
QString Comparison::termsText(int row, int col) const {
    QStringList lines;
    if (const QString r = remark(row, col); !r.isEmpty()) lines << QStringLiteral("備註:%1").arg(r);
    if (const QVariant n = poNum(row, col); n.isValid())
        lines << QStringLiteral("數量:%1").arg(plainNumber(n.toDouble()));
    if (remarkDiffers(row, col)) lines << QStringLiteral("備註與本列其他報價不同");
    return lines.join('\n');
}
