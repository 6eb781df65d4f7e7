#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "data/connection.h"
#include "data/schema.h"
#include "mainwindow/fmspcq31.h"
#include "platform/widgets/msgbox.h"
#include "startup/globals.h"
#include "testenv.h"

// Runs `action` on the modal window once it is up; closes it afterwards if the action did not.
inline void onModal(std::function<void(QDialog*)> action) {
    QTimer::singleShot(0, [action] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no window was shown";
            return;
        }
        action(d);
        if (d->isVisible()) d->reject();
    });
}

// The main window shown on a fresh database of the parameter's kind. Every message box is kept in
// `boxes` and answered with `answer`; a test that ends with a box nobody expected fails.
class MainWindowTest : public testing::TestWithParam<Backend> {
  protected:
    // Call after SPC_REQUIRE_BACKEND in SetUp: `fixture` is the SQL loaded before the window opens.
    void openWindow(const char* fixture) {
        db = std::make_unique<TestDatabase>(GetParam());
        openOn(g, *db, dir.path());
        runSqlScript(*g.gvConn, fixture);
        msgbox::setHandler([this](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            boxes << text;
            return answer;
        });
        w = std::make_unique<fmSPCQ31>(g);
        w->endProgram = [] {};
        w->show();
        QApplication::setActiveWindow(w.get());
        w->txtPODateB->setText("2024/03/01");
        w->txtPODateE->setText("2024/03/31");
    }
    void TearDown() override {
        w.reset();
        msgbox::setHandler({});
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    }

    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    Globals g;
    std::unique_ptr<fmSPCQ31> w;
    QStringList boxes;
    msgbox::Answer answer = msgbox::Answer::Ok;  // to every message box
};
