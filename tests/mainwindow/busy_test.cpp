#include "mainwindow/busy.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <stdexcept>

#include "platform/widgets/elasticpanel.h"

namespace {
struct ShownWindow {
    QWidget w;
    ElasticPanel* status = new ElasticPanel(&w);
    ShownWindow() { w.show(); }
    ~ShownWindow() { QApplication::restoreOverrideCursor(); }
};

bool hourglass() {
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}
}  // namespace

// Every way out of a step gives the window back: enabled, the normal arrow, no flood.
TEST(BusyWindow, AStepEndingInAnExceptionGivesTheWindowBack) {
    ShownWindow t;
    try {
        BusyWindow busy(t.w, *t.status);
        EXPECT_FALSE(t.w.isEnabled());
        EXPECT_TRUE(hourglass());
        t.status->setFloodPercent(40);  // as far as the progress got
        busy.say("資料整理中,請稍候.. 3/9");
        EXPECT_EQ(t.status->caption(), "資料整理中,請稍候.. 3/9");
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(t.w.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(t.status->floodPercent(), 0);
    EXPECT_EQ(t.status->caption(), "資料整理中,請稍候.. 3/9");
}

// A step made busy only when its long part begins leaves the window alone until then; the arrow can
// come back while the window stays disabled under a window on top.
TEST(BusyWindow, LaterBeginsWithTheLongPartOnly) {
    ShownWindow t;
    {
        BusyWindow busy(t.w, *t.status, BusyWindow::Start::Later);
        busy.say("working");
        EXPECT_TRUE(t.w.isEnabled());
        EXPECT_FALSE(hourglass());
        busy.begin();
        busy.begin();
        EXPECT_FALSE(t.w.isEnabled());
        EXPECT_TRUE(hourglass());
        busy.normalCursor();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(t.w.isEnabled());
    }
    EXPECT_TRUE(t.w.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Never begun: a window the step did not disable is not touched.
    t.w.setEnabled(false);
    { BusyWindow busy(t.w, *t.status, BusyWindow::Start::Later); }
    EXPECT_FALSE(t.w.isEnabled());
}
