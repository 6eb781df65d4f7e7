/*
 * A tab bar stacked over a page stack, where every page change, from a click or from
 * setCurrentIndex, passes through onBarChanged. That method asks the optional handler before the
 * stack follows the bar. A refused or reentrant switch puts the bar back on the old tab with its
 * signals blocked, so onBarChanged does not run again for that reset. An accepted switch moves the
 * stack and emits switched(old, new). Bar and stack keep matching indexes because addPage adds to
 * both together.
 */
#include "platform/widgets/switchtab.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

SwitchTabWidget::SwitchTabWidget(QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), stack_(new QStackedWidget(this)) {
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    connect(bar_, &QTabBar::currentChanged, this, &SwitchTabWidget::onBarChanged);
    setFocusProxy(bar_);
    // A layout, so that the pages' least size is the widget's.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    column->addWidget(stack_, 1);
}

int SwitchTabWidget::addPage(QWidget* page, const QString& caption) {
    // Blocked so that adding a tab, which can make the bar's current index change, does not run
    // onBarChanged and ask the handler about a page already in front.
    const QSignalBlocker block(bar_);
    const int i = stack_->addWidget(page);
    bar_->addTab(caption);
    // Aligns the bar with the stack's page without a handler call.
    bar_->setCurrentIndex(stack_->currentIndex());
    return i;
}

void SwitchTabWidget::setTabBarHeight(int pixels) {
    // A positive value fixes the height; zero or less lifts both limits, so the bar takes its
    // natural height again.
    if (pixels > 0) {
        bar_->setFixedHeight(pixels);
    } else {
        bar_->setMinimumHeight(0);
        bar_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

bool SwitchTabWidget::setCurrentIndex(int index) {
    // Out-of-range indexes are refused without asking the handler.
    if (index < 0 || index >= stack_->count()) return false;
    if (bar_->currentIndex() != index)
        bar_->setCurrentIndex(index);  // runs onBarChanged
    else if (stack_->currentIndex() != index)
        onBarChanged(index);
    // False when the handler refused or the switch was refused as reentrant.
    return stack_->currentIndex() == index;
}

void SwitchTabWidget::onBarChanged(int index) {
    const int old = stack_->currentIndex();
    // The bar reports -1 once it has no tab; nothing is switched then, nor when the stack already
    // shows the page.
    if (index == old || index < 0) return;
    // Signals are blocked here, else setCurrentIndex(old) would run onBarChanged again and ask the
    // handler about going back.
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
    // The stack moves only after the handler agreed, so switched is emitted with the new page
    // already in front.
    stack_->setCurrentIndex(index);
    Q_EMIT switched(old, index);
}
