#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class Comparison;
class DecisionSupport;

// The comparison grid as a spreadsheet (.xlsx) with the cues of the window: the criteria above, the
// heads frozen and filterable, every column `widthTwips` wide (hidden ones hidden), shown rows
// only; prices as numbers, codes and names as text; the lowest price of a row bold green, the
// chosen cell shaded (light yellow, orange when it is not the lowest), ▲/▼ after a price above or
// below the same supplier's price of the previous period (in the number format: the value stays a
// number). Landscape when wider than a portrait page, fitted to its width, heads on every page.
// Throws AppError when the file cannot be written.
namespace gridsheet {
inline const QString kTitle = QStringLiteral("廠商比價表");
// The lines above the grid: the criteria and what the cues mean.
QStringList headings(const Comparison& cmp);
void write(const Comparison& cmp, const std::vector<int>& widthTwips, const DecisionSupport* cues,
           const QString& path);
}  // namespace gridsheet
