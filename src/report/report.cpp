/*
 * Report stores its flow as a list of Elements. Font sizes and gaps go by index into values_,
 * texts go by number into the shared pool, table definitions go by index into tables_, and row
 * cells go as one contiguous run in cellIds_. Every addition passes through append, which tells
 * the follower.
 */
#include "report/report.h"

#include "data/context.h"

// The spaces, 29 and 27, set the gaps between the three sign-off labels.
QString defaultSignLine() {
    return QStringLiteral("部門主管:") + QString(29, ' ') + QStringLiteral("單位主管:") + QString(27, ' ') +
           QStringLiteral("製表人:");
}

Report::Report() : signLine_(defaultSignLine()), logo_(builtinLogo()), pool_(std::make_shared<CellPool>()) {}

Report::~Report() = default;

void Report::setFrame(const DataContext& ctx) {
    header_ = pageHeaderLine(ctx, reportHeader_);
    // A missing or unreadable logo file silently keeps the built-in picture.
    logo_ = loadLogo(ctx.gvLogoFile);
    printTime_ = QDateTime::currentDateTime();
}

PageFrame Report::frame() const {
    PageFrame f;
    f.logo = logo_;
    f.header = header_;
    f.title = title_;
    f.signLine = signLine_;
    return f;
}

double Report::usableWidth(Orientation o) const {
    // The document's default margins: 1440 twips left and right.
    const double width = o == Orientation::Portrait ? paper_.width() : paper_.height();
    // For example, on A4 portrait the usable width is 11906 - 2880 = 9026 twips. Landscape uses
    // the height, giving 16838 - 2880 = 13958 twips.
    return width - 2 * 1440;
}

void Report::append(const Element& e) {
    elements_.push_back(e);
    if (follower_) follower_();
}

void Report::setFontSize(double points) {
    values_.push_back(points);
    // ref is the index of the value just pushed into values_.
    append({Op::FontSize, 0, values_.size() - 1});
}

void Report::setAlignment(TextAlign a) {
    append({Op::Align, 0, std::uint64_t(a)});
}

void Report::addLine(const QString& text, bool inCsv) {
    append({inCsv ? Op::CsvLine : Op::Line, 0, pool_->intern(text)});
}

void Report::addGap(double twips) {
    values_.push_back(twips);
    append({Op::Gap, 0, values_.size() - 1});
}

void Report::addTable(ReportTable table) {
    tables_.push_back(std::move(table));
    append({Op::Table, 0, tables_.size() - 1});
}

void Report::addRow(const QStringList& cells) {
    scratch_.clear();
    // Cells past 65536 are dropped, since a row must fit in one IdArray block.
    const qsizetype n = std::min<qsizetype>(cells.size(), IdArray::maxRun());
    for (qsizetype i = 0; i < n; ++i) scratch_.push_back(pool_->intern(cells[i]));
    const std::uint64_t first = cellIds_.append(scratch_.data(), std::uint32_t(scratch_.size()));
    ++rows_;
    // count holds the cells actually kept, and ref holds where their run begins.
    append({Op::Row, std::uint32_t(scratch_.size()), first});
}

void Report::end() {
    // A report that never had setFrame or setPrintTime takes its print time here. The follower
    // runs after ended_ is set, so it sees the complete report.
    if (!printTime_.isValid()) printTime_ = QDateTime::currentDateTime();
    ended_ = true;
    if (follower_) follower_();
}
