/*
 * Builds the parts of a report's page frame: the logo, drawn or loaded, the header line and the
 * print-time and page-number texts. frameDocument then registers these on the ReportDocument as
 * picture and text callbacks. Each text callback receives the page and the page count. The
 * page-number callback asks the document each time whether it has ended.
 */
#include "report/pagedecoration.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "data/connection.h"

PageLogo builtinLogo() {
    // Drawn at 384 dpi so that it stays sharp on paper: 128 pixels make 480 twips.
    QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDotsPerMeterX(15118);
    img.setDotsPerMeterY(15118);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 18, 18);
    p.setBrush(QColor(255, 255, 255));
    // Three bars of different height: prices side by side.
    p.drawRect(QRectF(26, 70, 18, 34));
    p.drawRect(QRectF(55, 44, 18, 60));
    p.setBrush(QColor(255, 215, 0));
    p.drawRect(QRectF(84, 58, 18, 46));
    p.end();
    return {img, QSizeF(480, 480)};
}

PageLogo loadLogo(const QString& file) {
    const QFileInfo fi(file);
    // An empty path, a missing path or a folder all fall back to the drawn logo.
    if (file.isEmpty() || !fi.isFile()) return builtinLogo();
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    if (img.isNull()) return builtinLogo();
    // Fixes 15 twips a pixel whatever resolution the file states. For example, a 200 x 100 picture
    // becomes 3000 x 1500 twips.
    return {img, QSizeF(img.width() * 15.0, img.height() * 15.0)};
}

QString pageHeaderLine(const DataContext& ctx, QString& reportHeader) {
    QString value;
    // The parameter is consulted only when there is a connection. Failing that, or when the
    // parameter is absent, the customer name is used and reportHeader is emptied.
    if (ctx.gvConn && getParamValue(ctx, QStringLiteral("ReportHeader"), value)) {
        reportHeader = value.toUpper();
        return reportHeader;
    }
    reportHeader.clear();
    return ctx.gvCustName;
}

QString printTimeText(const QDateTime& when) {
    return QStringLiteral("列印時間: ") + when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString pageNumberText(int page, int count) {
    return QStringLiteral("頁次:") + QString::number(page) + "/" + QString::number(count);
}

void frameDocument(ReportDocument& doc, const PageFrame& frame, const QDateTime& now) {
    const double left = doc.marginLeft();
    const double right = doc.pageWidth() - doc.marginRight();
    const double foot = doc.pageHeight() - doc.marginBottom();
    const QString kai = QStringLiteral("標楷體");
    // Wraps a constant text as a callback that ignores the page and the count.
    auto fixed = [](const QString& text) { return [text](int, int) { return text; }; };
    doc.clearFrame();
    // The logo sits 800 twips from the left edge and 500 twips from the top edge of the paper, not
    // from the margins.
    doc.addFramePicture(QRectF(QPointF(800, 500), frame.logo.sizeTwips), frame.logo.picture);
    doc.addFrameText(fixed(frame.header), {kai, 12, false}, TextAlign::Center, 400, left, right);
    doc.addFrameText(fixed(frame.title), {kai, 15, true}, TextAlign::Center, 700, left, right);
    doc.addFrameText(fixed(printTimeText(now)), {kai, 8, true}, TextAlign::Right, doc.marginTop() - 300, left,
                     right);
    doc.addFrameText(fixed(frame.signLine), {kai, 10, true}, TextAlign::Left, foot + 150, left, right);
    // The callback keeps a pointer to the document, so it is valid only while the document lives.
    // It reads ended() at each drawing, so pages drawn after the end show the total.
    const ReportDocument* d = &doc;
    doc.addFrameText(
        [d](int page, int count) {
            return d->ended() ? pageNumberText(page, count) : QStringLiteral("頁次:") + QString::number(page);
        },
        {kai, 8, true}, TextAlign::Right, foot + 600, left, right);
}
