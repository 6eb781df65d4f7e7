#pragma once
#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QString>

#include "report/reportdocument.h"

struct DataContext;

// The frame laid over every finished page of a report: logo, header line, title, print time,
// sign-off line and "頁次:i/n". Positions in twips from the paper corner, all in 標楷體.

struct PageLogo {
    QImage picture;
    QSizeF sizeTwips;
};

// The built-in logo, 480 x 480 twips.
PageLogo builtinLogo();
// The picture of `file` at screen resolution (15 twips a pixel), or the built-in logo when the
// file is missing, a folder or not a picture.
PageLogo loadLogo(const QString& file);

// The header line: the ReportHeader parameter in upper case, else the customer name. `reportHeader`
// receives the upper-cased parameter, or empty when there is none.
QString pageHeaderLine(const DataContext& ctx, QString& reportHeader);

// "列印時間: " and the date and time.
QString printTimeText(const QDateTime& when);
// "頁次:2/5".
QString pageNumberText(int page, int count);

struct PageFrame {
    PageLogo logo;
    QString header;    // header line
    QString title;     // report title
    QString signLine;  // sign-off line
};

// Lays the frame over every page of the document, in place of any frame it had. Until the
// document has ended its pages read "頁次:i" alone, the count being unknown.
void frameDocument(ReportDocument& doc, const PageFrame& frame, const QDateTime& now);
