#pragma once
#include <QPushButton>

// A push button whose caption wraps onto several lines inside a fixed size, centred, with its
// access key underlined, as the graphical buttons of the layouts show long captions.
class WrapButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;
    void setBackColor(const QColor& c);

  protected:
    void paintEvent(QPaintEvent* e) override;
};
