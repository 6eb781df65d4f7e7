#include "platform/widgets/switchtab.h"

#include <QResizeEvent>
#include <QSignalBlocker>

SwitchTabWidget::SwitchTabWidget(QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), stack_(new QStackedWidget(this)) {
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    connect(bar_, &QTabBar::currentChanged, this, &SwitchTabWidget::onBarChanged);
    setFocusProxy(bar_);
}

int SwitchTabWidget::addPage(QWidget* page, const QString& caption) {
    const QSignalBlocker block(bar_);
    const int i = stack_->addWidget(page);
    bar_->addTab(caption);
    bar_->setCurrentIndex(stack_->currentIndex());
    relayout();
    return i;
}

void SwitchTabWidget::setTabBarHeight(int pixels) {
    barHeight_ = pixels;
    relayout();
}

bool SwitchTabWidget::setCurrentIndex(int index) {
    if (index < 0 || index >= stack_->count()) return false;
    if (bar_->currentIndex() != index)
        bar_->setCurrentIndex(index);  // runs onBarChanged
    else if (stack_->currentIndex() != index)
        onBarChanged(index);
    return stack_->currentIndex() == index;
}

void SwitchTabWidget::onBarChanged(int index) {
    const int old = stack_->currentIndex();
    if (index == old || index < 0) return;
    auto back = [&] {
        const QSignalBlocker block(bar_);
        bar_->setCurrentIndex(old);
    };
    // A switch asked for while the handler still runs (events processed inside it) is refused.
    if (busy_) {
        back();
        return;
    }
    bool cancel = false;
    if (handler_) {
        busy_ = true;
        try {
            cancel = handler_(old, index);
        } catch (...) {
            cancel = true;
        }
        busy_ = false;
    }
    if (cancel) {
        back();
        return;
    }
    stack_->setCurrentIndex(index);
    Q_EMIT switched(old, index);
}

void SwitchTabWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void SwitchTabWidget::relayout() {
    const int h = barHeight_ > 0 ? barHeight_ : bar_->sizeHint().height();
    bar_->setGeometry(0, 0, width(), h);
    stack_->setGeometry(0, h, width(), qMax(0, height() - h));
}
