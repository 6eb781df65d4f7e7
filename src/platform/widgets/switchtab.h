#pragma once
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>
#include <functional>

// A tab control whose switch can be refused: before another page comes to the front the handler
// runs with the old and the new page; when it answers true (cancel) the old page stays in front.
class SwitchTabWidget : public QWidget {
    Q_OBJECT
  public:
    explicit SwitchTabWidget(QWidget* parent = nullptr);

    // Returns true to cancel the switch.
    using SwitchHandler = std::function<bool(int oldPage, int newPage)>;
    void setSwitchHandler(SwitchHandler h) { handler_ = std::move(h); }

    int addPage(QWidget* page, const QString& caption);
    int count() const { return stack_->count(); }
    int currentIndex() const { return stack_->currentIndex(); }
    QWidget* page(int i) const { return stack_->widget(i); }
    QTabBar* tabBar() const { return bar_; }
    void setTabBarHeight(int pixels);

  public Q_SLOTS:
    // Goes through the handler like a click on the tab; answers whether the page is now in front.
    bool setCurrentIndex(int index);

  Q_SIGNALS:
    void switched(int oldPage, int newPage);

  private:
    void onBarChanged(int index);

    QTabBar* bar_;
    QStackedWidget* stack_;
    SwitchHandler handler_;
    bool busy_ = false;
};
