#include "mainwindow/trenddelegate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include "mainwindow/comparisongridmodel.h"
#include "platform/twips.h"

namespace {
// A price cell as the grid paints it: `text` right-aligned in a cell `width` pixels wide, with a rise.
QImage paintCell(const QString& text, int width, int trend) {
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text);
    model.setData(model.index(0, 0), trend, ComparisonGridModel::TrendRole);
    TrendDelegate delegate;
    QStyleOptionViewItem option;
    option.font = layoutFont(QStringLiteral("新細明體"), 12);
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = QRect(0, 0, width, option.fontMetrics.height() + 6);
    option.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    option.state = QStyle::State_Enabled;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    return image;
}

bool isMark(QRgb p) {
    return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
}
bool isInk(QRgb p) {
    return qGray(p) < 160 && !isMark(p);
}
}  // namespace

// The rise mark sits before the figure, or in the top left corner when the figure fills the cell:
// never over a digit.
TEST(TrendDelegateTest, TheMarkNeverCoversTheFigure) {
    const QString price = QStringLiteral("2500000.3");
    const int textWidth = QFontMetrics(layoutFont(QStringLiteral("新細明體"), 12)).horizontalAdvance(price);
    for (const int width : {textWidth + 40, textWidth + 8}) {
        SCOPED_TRACE(width);
        const QImage plain = paintCell(price, width, 0), marked = paintCell(price, width, 1);
        QRect ink;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (isInk(plain.pixel(x, y))) ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        int marks = 0;
        for (int y = 0; y < marked.height(); ++y)
            for (int x = 0; x < marked.width(); ++x)
                if (isMark(marked.pixel(x, y))) {
                    ++marks;
                    EXPECT_FALSE(ink.contains(x, y)) << "mark at " << x << "," << y;
                }
        EXPECT_GT(marks, 3);
    }
}
