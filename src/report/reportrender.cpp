#include "report/reportrender.h"

#include <malloc.h>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRawFont>
#include <cerrno>

#include "platform/apperror.h"
#include "platform/atomicfile.h"

namespace {
// Cell borders as few long lines: edges shared by neighbouring cells are drawn once, and the
// edges of a column run down the page as one line (a page of table is some sixty lines).
std::vector<QLineF> mergedBorders(const std::vector<QRectF>& frames) {
    struct Seg {
        double at, from, to;
    };
    std::vector<Seg> hor, ver;
    for (const QRectF& r : frames) {
        hor.push_back({r.top(), r.left(), r.right()});
        hor.push_back({r.bottom(), r.left(), r.right()});
        ver.push_back({r.left(), r.top(), r.bottom()});
        ver.push_back({r.right(), r.top(), r.bottom()});
    }
    std::vector<QLineF> lines;
    auto merge = [&lines](std::vector<Seg>& segs, bool horizontal) {
        std::sort(segs.begin(), segs.end(),
                  [](const Seg& a, const Seg& b) { return a.at != b.at ? a.at < b.at : a.from < b.from; });
        for (size_t i = 0; i < segs.size();) {
            Seg run = segs[i++];
            while (i < segs.size() && std::abs(segs[i].at - run.at) < 0.5 && segs[i].from <= run.to + 0.5)
                run.to = std::max(run.to, segs[i++].to);
            lines.push_back(horizontal ? QLineF(run.from, run.at, run.to, run.at)
                                       : QLineF(run.at, run.from, run.at, run.to));
        }
    };
    merge(hor, true);
    merge(ver, false);
    return lines;
}

// A document font ready for drawing: the font, its ascent and its primary face for glyph runs.
struct PageFont {
    QFont font;
    double ascent = 0;
    QRawFont raw;
};

std::vector<PageFont> pageFonts(const ReportDocument& doc) {
    std::vector<PageFont> fonts;
    for (const FontSpec& f : doc.fonts()) {
        PageFont p;
        p.font = twipFont(f);
        p.ascent = QFontMetricsF(p.font).ascent();
        p.raw = QRawFont::fromFont(p.font);
        fonts.push_back(std::move(p));
    }
    return fonts;
}

// The texts of a page in one font as a single run of glyphs of the font's own face, each text
// placed by its advances: no shaping, which the document's texts do not need (its widths are sums
// of advances, kerning is off), and one text object for the page instead of one per cell.
struct GlyphBatch {
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

// Adds the text at `base`; false when the face lacks a character, so that the painter's font
// fallback draws it instead.
bool addGlyphs(GlyphBatch& batch, const QRawFont& raw, const QPointF& base, const QString& text) {
    if (!raw.isValid()) return false;
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    if (glyphs.isEmpty()) return false;
    for (quint32 g : glyphs)
        if (g == 0) return false;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    QPointF at = base;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        batch.glyphs.append(glyphs[i]);
        batch.positions.append(at);
        at += advances[i];
    }
    return true;
}

void drawPage(QPainter& painter, const ReportDocument& doc, int number, const std::vector<PageFont>& fonts) {
    const Page page = doc.page(number);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPen pen(Qt::black);
    pen.setWidthF(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    int currentFont = -1;
    std::vector<QRectF> frames;
    std::vector<GlyphBatch> batches(fonts.size());
    for (const PageItem& it : page.items) {
        switch (it.kind) {
            case PageItem::Text: {
                const PageFont& f = fonts[it.font];
                const QPointF base(it.rect.left(), it.rect.top() + f.ascent);
                if (!it.clip && addGlyphs(batches[it.font], f.raw, base, it.text)) break;
                // Clipped texts and those the face cannot show are drawn on their own.
                if (it.font != currentFont) {
                    currentFont = it.font;
                    painter.setFont(f.font);
                }
                if (it.clip) {
                    painter.save();
                    painter.setClipRect(it.rect, Qt::IntersectClip);
                }
                painter.drawText(base, it.text);
                if (it.clip) painter.restore();
                break;
            }
            case PageItem::Fill:
                painter.fillRect(it.rect, QColor::fromRgb(it.color));
                break;
            case PageItem::Frame:
                frames.push_back(it.rect);
                break;
            case PageItem::Picture:
                if (it.font < doc.pictures().size()) painter.drawImage(it.rect, doc.pictures()[it.font]);
                break;
        }
    }
    for (size_t i = 0; i < batches.size(); ++i) {
        if (batches[i].glyphs.isEmpty()) continue;
        QGlyphRun run;
        run.setRawFont(fonts[i].raw);
        run.setGlyphIndexes(batches[i].glyphs);
        run.setPositions(batches[i].positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    if (!frames.empty()) {
        const std::vector<QLineF> lines = mergedBorders(frames);
        painter.drawLines(lines.data(), int(lines.size()));
    }
    painter.restore();
}
}  // namespace

void drawReportPage(QPainter& painter, const ReportDocument& doc, int number) {
    drawPage(painter, doc, number, pageFonts(doc));
}

QImage renderReportPage(const ReportDocument& doc, int number, double pixelsPerTwip) {
    const QSize size(std::max(1, int(doc.pageWidth() * pixelsPerTwip + 0.5)),
                     std::max(1, int(doc.pageHeight() * pixelsPerTwip + 0.5)));
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(pixelsPerTwip, pixelsPerTwip);
    drawReportPage(p, doc, number);
    return img;
}

QSizeF defaultPaperTwips() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    QPageSize ps = info.isNull() ? QPageSize() : info.defaultPageSize();
    if (!ps.isValid()) ps = QPageSize(QPageSize::A4);
    const QSizeF pt = ps.sizePoints();
    return QSizeF(std::min(pt.width(), pt.height()) * 20, std::max(pt.width(), pt.height()) * 20);
}

namespace {
// Pages from..to on a paged device already begun by the painter, at the device's dots per inch.
void paintPages(QPainter& p, QPagedPaintDevice& device, double dotsPerInch, const ReportDocument& doc,
                int from, int to, const QString& failure) {
    const double scale = dotsPerInch / 1440.0;
    const std::vector<PageFont> fonts = pageFonts(doc);
    // Each page makes and drops buffers of a few hundred kilobytes; while printing they come from
    // the heap and stay there instead of being mapped, returned and faulted in again page by page.
    struct KeepFreedMemory {
        KeepFreedMemory() {
            mallopt(M_MMAP_THRESHOLD, 64 << 20);
            mallopt(M_TRIM_THRESHOLD, 64 << 20);
        }
        ~KeepFreedMemory() {
            // glibc's defaults.
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            mallopt(M_TRIM_THRESHOLD, 128 * 1024);
            malloc_trim(0);
        }
    } keep;
    for (int i = from; i <= to; ++i) {
        if (i > from && !device.newPage()) throw AppError(errnum::FileAccess, failure);
        p.save();
        p.scale(scale, scale);
        drawPage(p, doc, i, fonts);
        p.restore();
    }
    if (!p.end()) throw AppError(errnum::FileAccess, failure);
}

QPageSize pageSizeOf(const ReportDocument& doc) {
    const QSizeF paper = doc.paperSize();
    return QPageSize(QSizeF(paper.width() / 20, paper.height() / 20), QPageSize::Point, QString(),
                     QPageSize::FuzzyMatch);
}

QPageLayout::Orientation orientationOf(const ReportDocument& doc) {
    return doc.orientation() == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}
}  // namespace

void printReport(const ReportDocument& doc, QPrinter& printer, int from, int to) {
    from = std::max(1, from);
    to = std::min(doc.pageCount(), to);
    if (from > to) return;
    // Printing to a file: the file whole or not at all.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        writeReportPdf(doc, printer.outputFileName(), printer.docName(), from, to);
        return;
    }
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(doc));
    printer.setPageOrientation(orientationOf(doc));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&printer))
        throw AppError(errnum::FileAccess,
                       "Cannot open the printer " + printer.printerName() + printer.outputFileName());
    paintPages(p, printer, printer.resolution(), doc, from, to,
               QStringLiteral("無法列印到印表機: %1").arg(printer.printerName()));
}

void writeReportPdf(const ReportDocument& doc, const QString& path, const QString& title, int from, int to) {
    from = std::max(1, from);
    to = std::min(doc.pageCount(), to);
    AtomicFile file(path);
    {
        const std::unique_ptr<QIODevice> device = file.device();
        QPdfWriter pdf(device.get());
        // As QPrinter's high resolution.
        pdf.setResolution(1200);
        pdf.setTitle(title);
        pdf.setCreator(QCoreApplication::applicationName());
        pdf.setPageLayout(QPageLayout(pageSizeOf(doc), orientationOf(doc), QMarginsF(0, 0, 0, 0)));
        QPainter p;
        const QString failure = AtomicFile::writeError(path, EIO).description();
        if (!p.begin(&pdf)) throw AppError(errnum::FileAccess, failure);
        if (from <= to) paintPages(p, pdf, pdf.resolution(), doc, from, to, failure);
    }
    // The end of the document is written when the painter ends; a write that failed on the way
    // throws here.
    file.commit();
}
