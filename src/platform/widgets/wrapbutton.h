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

    // In a layout: the designed size is what the button asks for and its height stays; narrower, the
    // caption wraps onto more lines as long as they fit that height.
    void keepDesignedSize();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the caption is drawn.
    QRect captionRect() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    // The access key presses the button at once and leaves the focus where it was.
    bool event(QEvent* e) override;

  private:
    // The room the caption has inside `outer`: right of the access key where it would run under it.
    QRect captionIn(const QRect& outer) const;
    QFont keyFont() const;
    QRect keyRect(const QRect& outer) const;

    QSize designed_;
    QChar key_;
};
