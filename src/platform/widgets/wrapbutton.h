#pragma once
#include <QPushButton>

// A push button whose caption wraps onto several lines inside a fixed size, centred, with its
// access key underlined, as the graphical buttons of the layouts show long captions.
class WrapButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;
    void setBackColor(const QColor& c);

    // In a layout: the designed size is what the button asks for and its height stays; narrower, the
    // caption wraps onto more lines as long as they fit that height.
    void keepDesignedSize();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the caption is drawn.
    QRect captionRect() const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QSize designed_;
};
