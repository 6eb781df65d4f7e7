#pragma once
#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// Lets a designed layout follow its container when the container grows: every child keeps its
// designed geometry at the designed size; when the container is larger, a child moves with the
// right or bottom edge, stretches with it, or stays centred, as its anchor says. Smaller than
// designed, everything stays where it was designed.
namespace anchor {
enum Edge : int {
    Left = 1,
    Top = 2,
    Right = 4,     // with Left: the width grows; alone: the child moves with the right edge
    Bottom = 8,    // with Top: the height grows; alone: the child moves with the bottom edge
    HCenter = 16,  // the child keeps its place relative to the middle
    TopLeft = Left | Top,
    Fill = Left | Top | Right | Bottom,
};
// Where a child designed at `designed` inside a container of `designSize` goes at `now`.
QRect place(const QRect& designed, const QSize& designSize, const QSize& now, int edges);
}  // namespace anchor

class AnchorLayout : public QObject {
  public:
    AnchorLayout(QWidget* container, const QSize& designSize);
    // Records the child's current geometry as designed.
    void add(QWidget* child, int edges);
    // Places the children for the container's current size.
    void apply();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    struct Item {
        QWidget* child;
        QRect designed;
        int edges;
    };
    QWidget* container_;
    QSize designSize_;
    std::vector<Item> items_;
};
