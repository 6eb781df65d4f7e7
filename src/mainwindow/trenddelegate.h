#pragma once
#include <QStyledItemDelegate>

// Draws a price cell as usual and, when its TrendRole says so, a small ▲ (red, higher than the
// previous period) or ▼ (green, lower) just before the right-aligned figure, or in the top left
// corner where the figure fills the cell; a cell whose RemarkDiffersRole is set gets a small blue
// corner in its top right. A selected cell keeps its cues: a cell without a background of its own
// takes a light tint of the selection colour, a shaded cell keeps its shading between two bands of
// the selection colour, and a coloured figure keeps its colour. The current cell of a grid that has
// the focus is framed: the whole row is selected, the frame shows the cell a key acts on.
class TrendDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // How much of the selection colour tints a selected cell without a background of its own.
    static constexpr double kSelectionTint = 0.35;
    // Height of the bands over and under a selected shaded cell.
    static constexpr int kSelectionBand = 2;
    // The frame of the current cell: its width and colour (#000080).
    static constexpr int kFocusFrame = 2;
    static constexpr QRgb kFocusColor = 0xff000080;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
