/*
 * Exercises the fmSPCQ31 main window on a fresh SQLite database: its default quote period, header
 * and status texts, the include-supplier option kept in the LUMA settings, the exit question,
 * field checks, layout, accessibility, start-up and the saved window place. Record opens the
 * database and sets user U01. Window builds the window on top of it with today and endProgram
 * replaced, so the date is fixed and exiting only bumps a counter. Settings written under section
 * SPCQ31 outlive each window, so tests that depend on them set them first and clear them
 * afterwards.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "boxes.h"
#include "data/connection.h"
#include "installation.h"
#include "mainwindow/fmspcq31.h"
#include "platform/qtchinese.h"
#include "platform/settingsstore.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/windowplace.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/bmmain.h"
#include "startup/globals.h"

namespace {
// Settings section shared by every key read or written here.
const QString kSection = "SPCQ31";

// A settings record on a fresh business database, as start-up leaves it.
struct Record {
    TestDatabase db{Backend::Sqlite};
    QTemporaryDir dir;
    Globals g;
    Record() {
        openOn(g, db, dir.path());
        g.gvUserID = "U01";
    }
};

// The window loaded on a given "today", its exit counted instead of ending the test.
struct Window {
    Record rec;
    std::unique_ptr<fmSPCQ31> w;
    int ended = 0;
    // stored is written to chkIncludeSupp before the window is built, so each window starts from a
    // known value; pass clear = false to keep whatever is already stored.
    explicit Window(const QDate& today = QDate(2024, 1, 31), const QString& stored = QString(),
                    bool clear = true) {
        if (clear) settings::set("LUMA", kSection, "chkIncludeSupp", stored);
        w = std::make_unique<fmSPCQ31>(rec.g);
        // Replaces the clock so the default period depends only on the given date.
        w->today = [today] { return today; };
        // Exiting is counted rather than ending the process, so tests can check whether exit
        // happened.
        w->endProgram = [this] { ++ended; };
        w->show();
    }
};
}  // namespace

// 31 Jan 2024 gives all of February, 29 days in a leap year; 15 Dec 2023 and 31 Dec 2024 roll into
// January of the next year; 1 Jan 2023 ends on 28 Feb; 31 Mar ends on 30 Apr. The period always
// runs from the 1st to the last day of the next month, not today plus a month.
TEST(MainWindow, DefaultPeriodIsTheWholeNextMonth) {
    const struct {
        QDate today;
        const char* from;
        const char* to;
    } cases[] = {{{2024, 1, 31}, "2024/02/01", "2024/02/29"},
                 {{2023, 12, 15}, "2024/01/01", "2024/01/31"},
                 {{2024, 12, 31}, "2025/01/01", "2025/01/31"},
                 {{2023, 1, 1}, "2023/02/01", "2023/02/28"},
                 {{2024, 3, 31}, "2024/04/01", "2024/04/30"}};
    for (const auto& c : cases) {
        Window win(c.today);
        EXPECT_EQ(win.w->txtPODateB->text(), c.from) << c.today.toString().toStdString();
        EXPECT_EQ(win.w->txtPODateE->text(), c.to);
        // The third header label shows today itself, as yyyy/MM/dd.
        EXPECT_EQ(win.w->lblHead[2]->text(), c.today.toString("yyyy/MM/dd"));
    }
}

TEST(MainWindow, LoadShowsVersionUserAndFirstPage) {
    Window win;
    fmSPCQ31& w = *win.w;
    EXPECT_EQ(w.windowTitle(), "供應商比價作業");
    EXPECT_EQ(w.lblHead[0]->text(), "SPCQ31");
    EXPECT_EQ(w.lblHead[1]->text(), "供應商比價作業");
    // The version appears twice: after "V" in the title's tooltip and after "V." as the opening
    // message.
    EXPECT_EQ(w.lblHead[1]->toolTip(), "V" + programVersion());
    EXPECT_EQ(w.elaMsg->caption(), "V." + programVersion());
    EXPECT_EQ(w.lblStatus->text(), "U01");
    EXPECT_EQ(w.lblStatus->toolTip(), win.rec.db.file());
    EXPECT_EQ(w.lblMode->text(), "");
    EXPECT_EQ(w.tabPage->currentIndex(), 0);
    EXPECT_TRUE(w.chkDispSupp->isChecked());
    // Only the two date fields start filled; every other line edit is empty.
    for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
        if (e != w.txtPODateB && e != w.txtPODateE) {
            EXPECT_EQ(e->text(), "") << e->objectName().toStdString();
        }
    }
    // The first two tab texts carry & access keys; "選項" has none.
    const QStringList tabs = {"查詢&1", "設定報價&2", "選項"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.tabPage->tabBar()->tabText(i), tabs[i]);
}

// An empty or unknown stored value leaves the box unchecked and is rewritten as "N"; "Y" and "y"
// check it and are kept exactly as stored, lowercase included. The clicks afterwards show each
// toggle saved at once as "Y" or "N".
TEST(MainWindow, IncludeSuppStateIsStoredUnderLuma) {
    const struct {
        const char* stored;
        bool checked;
        const char* after;
    } cases[] = {{"", false, "N"}, {"Y", true, "Y"}, {"y", true, "y"}, {"N", false, "N"}, {"x", false, "N"}};
    for (const auto& c : cases) {
        Window win(QDate(2024, 1, 31), c.stored);
        EXPECT_EQ(win.w->chkIncludeSupp->isChecked(), c.checked) << c.stored;
        EXPECT_EQ(settings::get("LUMA", kSection, "chkIncludeSupp"), c.after) << c.stored;
    }
    Window win(QDate(2024, 1, 31), "N");
    win.w->chkIncludeSupp->click();
    EXPECT_EQ(settings::get("LUMA", kSection, "chkIncludeSupp"), "Y");
    win.w->chkIncludeSupp->click();
    EXPECT_EQ(settings::get("LUMA", kSection, "chkIncludeSupp"), "N");
}

// The exit button and a close request ask the same question. While exit is enabled the close event
// is never accepted, and Yes ends through endProgram instead; with exit disabled the close is
// accepted silently and nothing ends. Every path clears the message caption.
TEST(MainWindow, ExitQuestionAndCloseRequest) {
    const struct {
        const char* name;
        msgbox::Answer answer;
        bool viaClose;
        bool exitEnabled;
        int boxes;
        int ended;
        bool closeAccepted;
    } cases[] = {
        {"exit, Yes", msgbox::Answer::Yes, false, true, 1, 1, false},
        {"exit, No", msgbox::Answer::No, false, true, 1, 0, false},
        {"close, Yes", msgbox::Answer::Yes, true, true, 1, 1, false},
        {"close, No", msgbox::Answer::No, true, true, 1, 0, false},
        {"close while exit is disabled", msgbox::Answer::Yes, true, false, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window win;
        // A caption is set first so the check that it ends empty means something.
        win.w->elaMsg->setCaption("something");
        win.w->cmdExit->setEnabled(c.exitEnabled);
        Boxes boxes(c.answer);
        if (c.viaClose) {
            QCloseEvent e;
            QApplication::sendEvent(win.w.get(), &e);
            EXPECT_EQ(e.isAccepted(), c.closeAccepted);
        } else {
            win.w->cmdExit->click();
        }
        EXPECT_EQ(win.ended, c.ended);
        EXPECT_EQ(win.w->elaMsg->caption(), "");
        ASSERT_EQ(boxes.shown.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes.shown[0].text, "確定要離開嗎?");
            EXPECT_EQ(boxes.shown[0].title, "供應商比價作業");
            EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Information);
            EXPECT_EQ(boxes.shown[0].buttons, msgbox::Buttons::YesNo);
        }
    }
}

TEST(MainWindow, SmallBehaviours) {
    Window win;
    fmSPCQ31& w = *win.w;
    // Filling the warehouse fills the department number but not its name; clearing the warehouse
    // clears the department too.
    w.txtStockNo->setText("1");
    EXPECT_EQ(w.txtDeptNo->text(), "S1");
    EXPECT_EQ(w.txtDeptName->text(), "");
    w.txtStockNo->setText("");
    EXPECT_EQ(w.txtDeptNo->text(), "");

    w.txtLType->setText("原料");
    // Clicking the label clears its field.
    QTest::mouseClick(w.lblLType, Qt::LeftButton);
    EXPECT_EQ(w.txtLType->text(), "");

    w.elaMsg->setCaption("訊息");
    QTest::mouseClick(w.elaMsg, Qt::LeftButton);
    EXPECT_EQ(w.elaMsg->caption(), "");

    // showStatus sets the caption with no flood bar (percent 0).
    w.showStatus("存檔完成");
    EXPECT_EQ(w.elaMsg->caption(), "存檔完成");
    EXPECT_EQ(w.elaMsg->floodPercent(), 0);
}

// "  " and " " count as missing, so blanks are ignored; the start date is checked first, so with
// both empty only the start-date message appears; a passing check leaves the caption untouched.
TEST(MainWindow, DataCheckNamesTheMissingDate) {
    const struct {
        const char* from;
        const char* to;
        bool ok;
        const char* msg;
    } cases[] = {{"2024/02/01", "2024/02/29", true, "unchanged"},
                 {"  ", "2024/02/29", false, "請指定報價有效日期起日"},
                 {"", "", false, "請指定報價有效日期起日"},
                 {"2024/02/01", " ", false, "請指定報價有效日期迄日"}};
    Window win;
    for (const auto& c : cases) {
        win.w->elaMsg->setCaption("unchanged");
        win.w->txtPODateB->setText(c.from);
        win.w->txtPODateE->setText(c.to);
        EXPECT_EQ(win.w->DataCheck(), c.ok);
        EXPECT_EQ(win.w->elaMsg->caption(), c.msg);
    }
}

// Every caption fits inside its control at the given layout, so nothing is clipped.
TEST(MainWindow, CaptionsFitTheirControls) {
    Window win;
    fmSPCQ31& w = *win.w;
    for (WrapButton* b : w.findChildren<WrapButton*>()) {
        // Room is the button less 3 px on each side and 2 px top and bottom; the text is measured
        // wrapped and centred, with & access keys handled as they are drawn.
        const QRect room = b->rect().adjusted(3, 2, -3, -2);
        const QRect need = b->fontMetrics().boundingRect(
            room, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, b->text());
        EXPECT_LE(need.height(), room.height()) << b->objectName().toStdString();
        EXPECT_LE(need.width(), room.width()) << b->objectName().toStdString();
    }
    // Each check box and header label must be at least as wide as it prefers.
    for (QCheckBox* c : w.findChildren<QCheckBox*>())
        EXPECT_LE(c->sizeHint().width(), c->width()) << c->objectName().toStdString();
    for (QLabel* l : w.lblHead) EXPECT_LE(l->sizeHint().width(), l->width()) << l->objectName().toStdString();
    // Labels of the criteria overlap no field.
    for (QLabel* l : w.vsElastic4->findChildren<QLabel*>())
        for (QLineEdit* e : w.vsElastic4->findChildren<QLineEdit*>())
            EXPECT_FALSE(l->geometry().intersects(e->geometry()))
                << l->text().toStdString() << " / " << e->objectName().toStdString();
    // Setting SPC_SCREENSHOT to a .png path saves the filled-in first page there and the second
    // page beside it, for example shot.png and shot-1.png.
    if (qEnvironmentVariableIsSet("SPC_SCREENSHOT")) {
        w.txtDeptNo->setText("A01");
        w.txtDeptName->setText("採購部");
        w.txtSuppNo[0]->setText("S001");
        w.txtSuppName[0]->setText("大同五金行");
        w.showStatus("請指定報價有效日期起日");
        w.grab().save(qEnvironmentVariable("SPC_SCREENSHOT"));
        // The tab switch handler is emptied before moving to page 1.
        w.tabPage->setSwitchHandler({});
        w.tabPage->setCurrentIndex(1);
        w.grab().save(qEnvironmentVariable("SPC_SCREENSHOT").replace(".png", "-1.png"));
    }
}

// The designed size, taller where the criteria page's row of request-sheet buttons needs it.
static QSize designedSize(const fmSPCQ31& w) {
    // Width is tw(16830); height is tw(8745) unless the minimum size hint asks for more.
    return QSize(tw(16830), std::max(tw(8745), w.minimumSizeHint().height()));
}

// The window opens at its designed size; the criteria fields keep their designed sizes and colours.
TEST(MainWindow, OpensAtTheDesignedSize) {
    Window win;
    fmSPCQ31& w = *win.w;
    EXPECT_EQ(w.size(), designedSize(w));
    const std::pair<QWidget*, QRect> places[] = {
        {w.txtPODateB, twRect(3705, 300, 2670, 375)},
        {w.txtSuppNo[3], twRect(3705, 4335, 2670, 375)},
        {w.txtSuppName[2], twRect(6435, 3720, 5895, 375)},
        {w.txtStockNo, twRect(3690, 5430, 1200, 405)},
    };
    // Among themselves the fields stand as designed (a field lower than its font grows about its middle).
    const QPoint origin = w.txtPODateB->geometry().center() - twRect(3705, 300, 2670, 375).center();
    for (const auto& [widget, rect] : places) {
        const QRect r = rect.translated(origin);
        EXPECT_EQ(widget->x(), r.x()) << widget->objectName().toStdString();
        EXPECT_EQ(widget->width(), r.width()) << widget->objectName().toStdString();
        // Height may exceed the design, so the vertical middle is compared within 1 px rather than
        // the top edge.
        EXPECT_LE(std::abs(widget->geometry().center().y() - r.center().y()), 1)
            << widget->objectName().toStdString();
        EXPECT_GE(widget->height(), r.height());
    }
    EXPECT_TRUE(w.txtDeptName->isReadOnly());
    // Three kinds of criteria field are told apart by their base colour.
    EXPECT_EQ(w.txtPODateB->palette().color(QPalette::Base), bgr(0x00FFFFC0));
    EXPECT_EQ(w.txtSTKNoB->palette().color(QPalette::Base), bgr(0x00C0FFFF));
    EXPECT_EQ(w.txtSuppName[4]->palette().color(QPalette::Base), bgr(0x00E0E0E0));
}

class MainWindowStart : public testing::TestWithParam<Backend> {};

TEST_P(MainWindowStart, StartsIntoTheLoadedWindow) {
    // Runs once for each backend instantiated below.
    SPC_REQUIRE_BACKEND(GetParam());
    Installation inst(GetParam());
    inst.makeReady();
    // With the option stored empty, start-up must leave the box unchecked and store "N".
    settings::set("LUMA", kSection, "chkIncludeSupp", "");
    Boxes boxes;
    Globals g;
    fmSPCQ31* created = nullptr;
    // The factory keeps the pointer it creates so the test can tell that start-up returned and
    // showed this very window.
    StartResult r = runStartup(g, inst.programFile(), [&] { return created = new fmSPCQ31(g); });
    // Takes ownership of the returned window so it is deleted when the test ends.
    std::unique_ptr<QWidget> owner(r.window);
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.window, created);
    EXPECT_TRUE(created->isVisible());
    // A clean start shows no message box.
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(created->lblStatus->text(), "U01");
    EXPECT_EQ(created->lblStatus->toolTip(), g.gvConn->dataSource());
    EXPECT_FALSE(created->chkIncludeSupp->isChecked());
    EXPECT_EQ(settings::get("LUMA", kSection, "chkIncludeSupp"), "N");
    EXPECT_EQ(g.gvMainForm, created);
}

SPC_INSTANTIATE_BACKENDS(MainWindowStart);

TEST(MainWindow, OpensWhereThisUserLeftIt) {
    // Starts with no saved place so the first window opens at the designed size.
    settings::set("LUMA", kSection, "Place.fmSPCQ31", "");
    const QRect chosen(30, 40, tw(16830) + 120, tw(8745) + 80);
    {
        Window win;
        EXPECT_EQ(win.w->size(), designedSize(*win.w));
        win.w->setGeometry(chosen);
        // Lets the move and resize events be delivered before the window is hidden.
        QCoreApplication::processEvents();
        win.w->hide();
    }
    // Once the window is gone its place is stored as "x,y,width,height", here "30,40," followed by
    // the chosen size.
    EXPECT_EQ(settings::get("LUMA", kSection, "Place.fmSPCQ31"),
              QString("30,40,%1,%2").arg(chosen.width()).arg(chosen.height()));
    {
        Window win;
        EXPECT_EQ(win.w->geometry(), chosen);
    }
    // Clears the place again so later windows open at the designed size.
    settings::set("LUMA", kSection, "Place.fmSPCQ31", "");
}

// The text form is four integers with an optional ",max"; spaces after commas and a negative x are
// accepted, while three numbers, a zero width, any other trailing word or a non-number are
// rejected.
TEST(WindowPlace, TextFormAndScreens) {
    const struct {
        const char* text;
        bool valid;
        QRect rect;
        bool max;
    } cases[] = {{"10,20,800,600", true, {10, 20, 800, 600}, false},
                 {"-5, 0, 640, 480, max", true, {-5, 0, 640, 480}, true},
                 {"", false, {}, false},
                 {"1,2,3", false, {}, false},
                 {"1,2,0,5", false, {}, false},
                 {"1,2,3,4,min", false, {}, false},
                 {"a,2,3,4", false, {}, false}};
    for (const auto& c : cases) {
        const auto p = WindowPlace::fromText(c.text);
        ASSERT_EQ(p.has_value(), c.valid) << c.text;
        if (!p) continue;
        EXPECT_EQ(p->rect, c.rect);
        EXPECT_EQ(p->maximized, c.max);
        // toText must read back to the same rectangle.
        EXPECT_EQ(WindowPlace::fromText(p->toText())->rect, c.rect);
    }
    const QList<QRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // A rectangle lying on either screen is kept as it is.
    EXPECT_EQ(placeOnScreens({100, 100, 800, 600}, screens), QRect(100, 100, 800, 600));
    EXPECT_EQ(placeOnScreens({2000, 50, 800, 600}, screens), QRect(2000, 50, 800, 600));
    // The second monitor is gone: back onto the first, centred, no larger than it.
    EXPECT_EQ(placeOnScreens({2000, 50, 800, 600}, {screens[0]}), QRect(560, 240, 800, 600));
    // Centring on 1920x1080 gave x = (1920 - 800) / 2 = 560 and y = (1080 - 600) / 2 = 240; a
    // 2500x1500 window is larger than the remaining screen, so it shrinks to fill that screen
    // exactly.
    EXPECT_EQ(placeOnScreens({3000, 0, 2500, 1500}, {screens[0]}), QRect(0, 0, 1920, 1080));
}

// Every criteria label names its field, and every field has a name a screen reader can say.
TEST(MainWindow, LabelsAreTiedToTheirFields) {
    Window win;
    fmSPCQ31& w = *win.w;
    for (QLabel* l : w.vsElastic4->findChildren<QLabel*>()) {
        auto* field = qobject_cast<QLineEdit*>(l->buddy());
        ASSERT_NE(field, nullptr) << l->text().toStdString();
        // Labels containing "至" are exempt; every other label must begin its field's accessible
        // name.
        EXPECT_TRUE(l->text().contains("至") || field->accessibleName().startsWith(l->text()))
            << l->text().toStdString() << " / " << field->accessibleName().toStdString();
    }
    QSet<QString> names;
    for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
        EXPECT_FALSE(e->accessibleName().isEmpty()) << e->objectName().toStdString();
        names.insert(e->accessibleName());
    }
    // The set collapses duplicates, so equal sizes mean no two fields share a name.
    EXPECT_EQ(names.size(), w.findChildren<QLineEdit*>().size());
    // Indexed fields are numbered from 1: txtSuppNo[2] is "廠商代號3".
    EXPECT_EQ(w.txtSuppNo[2]->accessibleName(), "廠商代號3");
    EXPECT_EQ(w.txtPODateE->accessibleName(), "報價有效日期迄日");
    EXPECT_FALSE(w.fgList->accessibleName().isEmpty());
}

// With Qt's Chinese loaded, the real exit question shows 是 and 否, no English.
TEST(MainWindow, ExitQuestionSpeaksChinese) {
    // Needs Qt's own translations on the host; the message names the folder searched.
    ASSERT_TRUE(installQtChinese()) << "qt6-translations-l10n missing: "
                                    << qtTranslationsFolder().toStdString();
    Window win;
    QStringList buttons;
    QString title, text;
    // Queued with zero delay so it runs while the exit question is up, reads the real QMessageBox
    // and answers No.
    QTimer::singleShot(0, win.w.get(), [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without a modal box nothing is recorded, and the checks below fail.
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    win.w->cmdExit->click();
    EXPECT_EQ(title, "供應商比價作業");
    EXPECT_EQ(text, "確定要離開嗎?");
    // Sorted so the order of buttons on the box doesn't matter.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"否(&N)", "是(&Y)"}));
    // Only the access key letters are Latin.
    const QRegularExpression latin("[A-Za-z]");
    // Strips access keys such as "(&N)", then requires that no Latin letter remains.
    for (QString b : buttons) EXPECT_FALSE(b.remove(QRegularExpression("\\(&[A-Z]\\)")).contains(latin));
    // No was clicked, so exit did not happen.
    EXPECT_EQ(win.ended, 0);
}
