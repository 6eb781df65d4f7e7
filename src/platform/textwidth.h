#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <vector>

// Text widths from the advances of single characters, each measured once: sizing a column over
// tens of thousands of cells costs a table look-up per character.
class TextWidthCache {
  public:
    explicit TextWidthCache(const QFont& font);
    int pixels(const QString& text);
    // Width of a text in a grid cell, margins included, in twips.
    int cellTwips(const QString& text);

  private:
    QFontMetrics fm_;
    std::vector<qint16> bmp_;  // advance per code unit, -1 when not measured yet
};
