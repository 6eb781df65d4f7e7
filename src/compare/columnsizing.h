#pragma once
#include <QString>
#include <functional>
#include <vector>

class Comparison;

// The width of a text in twips, in the font of whatever shows the grid.
using TextMeasure = std::function<int(const QString& text)>;

// Each column of the grid as wide as its head and the widest text of the rows shown, in twips. The
// grid keeps no widths: whoever shows or prints it sizes the columns in its own font.
std::vector<int> contentWidths(const Comparison& cmp, const TextMeasure& measure);
