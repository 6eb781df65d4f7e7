#pragma once
#include <QPushButton>

// A push button whose caption wraps onto several lines inside a fixed size, centred, with its
// access key underlined, as the graphical buttons of the layouts show long captions.
class WrapButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;
    void setBackColor(const QColor& c);
    // An access key that is not a letter of the caption: Alt+key presses the button, and the key
    // stands underlined in its top left corner, so the caption keeps its text.
    void setAccessKey(QChar key);
    QChar accessKey() const { return key_; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    // The access key presses the button at once and leaves the focus where it was.
    bool event(QEvent* e) override;

  private:
    QChar key_;
};
