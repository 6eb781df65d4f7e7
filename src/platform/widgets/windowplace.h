#pragma once
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

// Where a window stood and how big it was, kept per user in the settings store as
// "left,top,width,height" followed by ",max" when it was maximised.
struct WindowPlace {
    QRect rect;  // the normal (not maximised) geometry, without the frame
    bool maximized = false;

    QString toText() const;
    // Empty for a text that is not a place or a place smaller than 1 x 1.
    static std::optional<WindowPlace> fromText(const QString& text);
};

// The stored place moved onto the screens: unchanged when its title strip is on one of them,
// else moved onto the first screen (a monitor may be gone since); no larger than that screen.
QRect placeOnScreens(const QRect& stored, const QList<QRect>& screens);

// Keeps a top-level window's size and place for the next time: restore() puts it where the user
// left it; the place is stored when the window is hidden or the application quits. The owner calls
// forget() in its destructor, so that a window being destroyed stores nothing.
class WindowPlaceKeeper : public QObject {
  public:
    WindowPlaceKeeper(QWidget* window, QString app, QString section, QString key);

    // Applies the stored place; false (and nothing changes) when none is stored.
    bool restore();
    // Stores the window's place now.
    void store();
    void forget() { armed_ = false; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    QWidget* window_;
    QString app_, section_, key_;
    bool armed_ = true;
};
