#pragma once
#include <QColor>
#include <QFrame>
#include <QLabel>

// A caption panel: back colour, fore colour, a caption drawn centred and wrapped, and a flood bar
// that paints FloodPercent of the width in the flood colour (status lines flash with it).
class ElasticPanel : public QFrame {
    Q_OBJECT
  public:
    explicit ElasticPanel(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& text);
    int floodPercent() const { return floodPercent_; }
    void setFloodPercent(int percent);
    QColor floodColor() const { return floodColor_; }
    void setFloodColor(const QColor& c);
    QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor& c);
    QColor backColor() const { return backColor_; }
    void setBackColor(const QColor& c);
    void setCaptionAlignment(Qt::Alignment a);

  Q_SIGNALS:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    QString caption_;
    int floodPercent_ = 0;
    QColor floodColor_ = QColor(0, 0, 255);
    QColor foreColor_ = Qt::black;
    QColor backColor_;
    Qt::Alignment align_ = Qt::AlignCenter;
    bool pressed_ = false;
};

// A label that reports clicks.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  Q_SIGNALS:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    bool pressed_ = false;
};
