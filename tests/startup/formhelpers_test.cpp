/*
 * Exercises the form helpers one behaviour at a time: ChkFileExist on files, folders and empty
 * paths, ClearFormText on a form's children chosen by object name, SelAllText, the focus moves of
 * KeyDownToTab, and the placement of windows by CenterForm, PlaceFormBottomRight and
 * PlaceFormBeside against the primary screen. Each test builds its own widgets, so nothing is
 * shared between tests.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>

#include "platform/twips.h"
#include "startup/formhelpers.h"

TEST(FormHelpers, ChkFileExist) {
    QTemporaryDir dir;
    QFile(dir.filePath("a.txt")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("folder");
    // Only a regular file gives true; a folder, a missing name and an empty path all give false.
    const std::pair<QString, bool> cases[] = {{dir.filePath("a.txt"), true},
                                              {dir.filePath("folder"), false},
                                              {dir.filePath("none"), false},
                                              {"", false}};
    for (const auto& [path, exists] : cases) EXPECT_EQ(ChkFileExist(path), exists) << path.toStdString();
}

TEST(FormHelpers, ClearFormTextEmptiesTxtAndCboByNameOnly) {
    QWidget form;
    // Each edit is parented to form, which deletes it; locked ones are made read-only.
    auto make = [&](const QString& name, bool locked = false) {
        auto* e = new QLineEdit("text", &form);
        e->setObjectName(name);
        e->setReadOnly(locked);
        return e;
    };
    QLineEdit* txtCode = make("txtCode");
    // A read-only edit is cleared too, so clearing does not depend on whether the user could type.
    QLineEdit* txtLocked = make("txtName", true);
    // The prefix match is case-sensitive: TxtUpper keeps its text, as does edtOther.
    QLineEdit* upper = make("TxtUpper");
    QLineEdit* other = make("edtOther");
    auto* cbo = new QComboBox(&form);
    cbo->setObjectName("cboKind");
    cbo->setEditable(true);
    cbo->setEditText("x");
    // A check box and a label named with the txt prefix are left alone: only line edits and combo
    // boxes are cleared.
    auto* chk = new QCheckBox("txtCheck", &form);
    chk->setObjectName("txtCheck");
    chk->setChecked(true);
    auto* lbl = new QLabel("label", &form);
    lbl->setObjectName("txtLabel");

    ClearFormText(&form);
    EXPECT_EQ(txtCode->text(), "");
    EXPECT_EQ(txtLocked->text(), "");
    EXPECT_EQ(cbo->currentText(), "");
    EXPECT_EQ(upper->text(), "text");
    EXPECT_EQ(other->text(), "text");
    EXPECT_TRUE(chk->isChecked());
    EXPECT_EQ(chk->text(), "txtCheck");
    EXPECT_EQ(lbl->text(), "label");
}

TEST(FormHelpers, SelAllTextSelectsFromTheStart) {
    // Covers ASCII, Chinese and empty text; the cursor is moved to 1 first, so the selection must
    // be pulled back to start at 0.
    for (const QString& text : {QString("A01"), QString("供應商"), QString()}) {
        QLineEdit e(text);
        e.setCursorPosition(1);
        SelAllText(&e);
        EXPECT_EQ(e.selectedText(), text);
        // An empty text has no selection, so its start is not checked.
        if (!text.isEmpty()) {
            EXPECT_EQ(e.selectionStart(), 0);
        }
    }
}

TEST(FormHelpers, KeyDownToTabMovesLikeTabAndShiftTab) {
    QWidget form;
    QLineEdit* f[3];
    for (auto*& e : f) e = new QLineEdit(&form);
    // The form is shown and made the active window because focus changes take effect only in an
    // active window.
    form.show();
    QApplication::setActiveWindow(&form);
    const struct {
        int start;
        int key;
        int expected;
    } cases[] = {{1, Qt::Key_Return, 2}, {1, Qt::Key_Enter, 2}, {0, Qt::Key_Down, 1},
                 {2, Qt::Key_Up, 1},     {1, Qt::Key_A, 1},     {1, Qt::Key_Left, 1}};
    for (const auto& c : cases) {
        f[c.start]->setFocus();
        ASSERT_TRUE(f[c.start]->hasFocus());
        KeyDownToTab(f[c.start], c.key);
        EXPECT_TRUE(f[c.expected]->hasFocus()) << c.start << " key " << c.key;
    }
}

TEST(FormHelpers, PlacementOnTheScreen) {
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    // The second size is larger than the screen, so the expected positions go negative: neither
    // helper clamps to the screen.
    const QSize sizes[] = {QSize(300, 200), QSize(s.width() + 100, s.height() + 60)};
    for (const QSize& size : sizes) {
        QWidget w;
        w.resize(size);
        CenterForm(&w);
        EXPECT_EQ(w.pos(),
                  QPoint((s.width() - size.width()) / 2, (s.height() - size.height() - tw(375)) / 2));
        PlaceFormBottomRight(&w);
        EXPECT_EQ(w.pos(), QPoint(s.width() - size.width(), s.height() - size.height() - tw(375)));
    }
}

// A pick list opens under its field, or above it at the screen's foot, and never past the screen's
// edges: a field near the bottom right corner, one at the top left.
TEST(FormHelpers, APickListOpensBesideItsFieldInsideTheScreen) {
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(avail);
    auto* field = new QLineEdit(&window);
    window.show();
    QWidget list;
    list.resize(280, 400);
    const QSize outer = list.size() + QSize(16, 40);  // with the frame a window manager adds
    const struct {
        QPoint at;
        bool below;
    } cases[] = {{QPoint(10, 10), true}, {QPoint(avail.width() - 60, avail.height() - 40), false}};
    for (const auto& c : cases) {
        field->setGeometry(QRect(c.at, QSize(100, 24)));
        PlaceFormBeside(&list, field);
        const QRect placed(list.pos(), outer);
        // The list with its assumed frame must lie wholly inside the available area.
        EXPECT_TRUE(avail.contains(placed)) << placed.x() << "," << placed.y();
        const QPoint fieldTop = field->mapToGlobal(QPoint(0, 0));
        if (c.below) {
            EXPECT_EQ(placed.top(), fieldTop.y() + field->height());
            EXPECT_EQ(placed.left(), fieldTop.x());
        } else {
            // QRect::bottom is top plus height minus one, so bottom()+1 equal to the field's top
            // means the list ends right above the field.
            EXPECT_EQ(placed.bottom() + 1, fieldTop.y());
        }
    }
}
