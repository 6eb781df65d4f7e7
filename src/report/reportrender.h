#pragma once
#include <QImage>
#include <QSizeF>
#include <QString>

#include "report/reportdocument.h"

class QPainter;
class QPrinter;

// One renderer for the preview and for printing: a page of the document drawn onto any painter.

// Draws page `number` (1-based). The painter's coordinates must be twips from the paper's top-left
// corner (scale the painter by device dots per inch / 1440).
void drawReportPage(QPainter& painter, const ReportDocument& doc, int number);

// The page as an image of `pixelsPerTwip` device pixels per twip (1/15 is 100 % on a 96-dpi screen).
QImage renderReportPage(const ReportDocument& doc, int number, double pixelsPerTwip);

// Paper of the default printer as a portrait size in twips; A4 when there is no printer.
QSizeF defaultPaperTwips();

// Prints pages from..to (1-based, clamped to the document) on the printer as it is set up (its
// destination, file or queue, stays); paper and orientation follow the document. A printer set to a
// PDF file writes it as writeReportPdf does. Throws AppError when the printer cannot be opened.
void printReport(const ReportDocument& doc, QPrinter& printer, int from, int to);

// Pages from..to as a PDF file, written whole or not at all (AtomicFile: "-" is standard output),
// every write checked up to the end of the document. Throws AppError when it cannot be written.
void writeReportPdf(const ReportDocument& doc, const QString& path, const QString& title, int from, int to);
