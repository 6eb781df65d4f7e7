/*
 * Runs the sign-in dialog that picks a user, an installation and a business connection, then hands
 * over and starts the program. The installation list holds the user's demo folder, the package's
 * folder and earlier choices from the settings store. rootChanged refills the connection field for
 * whichever installation is current. cmdOK_Click builds the demo when it is chosen and then passes
 * the fields to prepareSignIn. On success it writes the hand-over and the remembered choices, then
 * calls `start`. `makeDemo` and `start` are members, so a caller can replace both before the
 * dialog runs.
 */
#include "support/signinwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/apperror.h"
#include "platform/settingsstore.h"
#include "platform/twips.h"
#include "platform/widgets/waitcursor.h"

namespace {
// The key of the connection remembered for an installation.
QString cntKey(const QString& root) {
    // Each installation folder gets its own settings key, so each remembers its own connection.
    return "CntStr " + root;
}
}  // namespace

SignInWindow::SignInWindow(const QString& toolFolder, QWidget* parent)
    : QDialog(parent), toolFolder_(toolFolder), demoRoot_(userDemoRoot()) {
    setObjectName("frmSignIn");
    setWindowTitle("供應商比價作業 - 登入");
    setFont(layoutFont("新細明體", 12));
    // The lambda reads toolFolder_ when it runs, and that member is already set by the initializer
    // list.
    makeDemo = [this](const InstallPaths& paths) {
        InstallOptions o;
        o.programBinary = programToCopy(toolFolder_);
        createInstallation(paths, o);
    };

    auto* title = new QLabel("供應商比價作業", this);
    title->setObjectName("lblTitle");
    title->setFont(layoutFont("新細明體", 18));
    title->setAlignment(Qt::AlignCenter);

    txtUserID = new QLineEdit(this);
    txtUserID->setObjectName("txtUserID");
    txtUserID->setMaxLength(20);
    cboRoot = new QComboBox(this);
    cboRoot->setObjectName("cboRoot");
    cboRoot->setMinimumWidth(tw(6000));
    cmdBrowse = new QPushButton("瀏覽(&B)…", this);
    cmdBrowse->setObjectName("cmdBrowse");
    cmdBrowse->setAutoDefault(false);
    txtCntStr = new QLineEdit(this);
    txtCntStr->setObjectName("txtCntStr");
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setPlaceholderText("空白: 沿用上次的密碼");
    lblMsg = new QLabel(this);
    lblMsg->setObjectName("lblMsg");
    lblMsg->setWordWrap(true);
    lblMsg->setStyleSheet("color: #c00000;");
    cmdOK = new QPushButton("登入(&O)", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdExit = new QPushButton("離開(&X)", this);
    cmdExit->setObjectName("cmdExit");
    cmdExit->setAutoDefault(false);

    auto* rootRow = new QHBoxLayout;
    rootRow->addWidget(cboRoot, 1);
    rootRow->addWidget(cmdBrowse);
    auto* form = new QFormLayout;
    form->addRow("使用者代號(&U)", txtUserID);
    auto* rootLabel = new QLabel("安裝位置(&I)", this);
    rootLabel->setBuddy(cboRoot);
    form->addRow(rootLabel, rootRow);
    form->addRow("資料庫連線(&C)", txtCntStr);
    form->addRow("資料庫密碼(&P)", txtPassword);
    // The labels name their fields for screen readers too.
    txtUserID->setAccessibleName("使用者代號");
    cboRoot->setAccessibleName("安裝位置");
    txtCntStr->setAccessibleName("資料庫連線");
    txtPassword->setAccessibleName("資料庫密碼");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addWidget(lblMsg);
    layout->addLayout(buttons);

    // The installations offered: the demo, the package's, and the ones chosen before.
    cboRoot->addItem("示範資料 (" + QDir::toNativeSeparators(demoRoot_) + ")", demoRoot_);
    const QString packaged = packagedRoot(toolFolder_);
    if (!packaged.isEmpty()) cboRoot->addItem("本機安裝 (" + packaged + ")", packaged);
    // Entries are '|'-separated, matching the join in cmdOK_Click. A root already in the list,
    // such as the demo or the package, is not added twice.
    for (const QString& r : settings::signInRoots().split('|', Qt::SkipEmptyParts))
        if (cboRoot->findData(r) < 0) cboRoot->addItem(r, r);

    QString user = settings::signInUser();
    if (user.isEmpty()) user = demoUser();
    txtUserID->setText(user);
    const int last = cboRoot->findData(settings::signInRoot());
    cboRoot->setCurrentIndex(last >= 0 ? last : 0);
    // rootChanged is called by hand because the signal is connected only afterwards. Setting the
    // initial index therefore does not trigger it.
    rootChanged();

    connect(cboRoot, &QComboBox::currentIndexChanged, this, &SignInWindow::rootChanged);
    connect(cmdBrowse, &QPushButton::clicked, this, &SignInWindow::cmdBrowse_Click);
    connect(cmdOK, &QPushButton::clicked, this, &SignInWindow::cmdOK_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
    txtUserID->setFocus();
    txtUserID->selectAll();
}

QString SignInWindow::root() const {
    return cboRoot->currentData().toString();
}

void SignInWindow::chooseRoot(const QString& folder) {
    // Cleaning the path lets "/a/b/" and "/a/b" match the same entry. Choosing the entry that is
    // already current does not emit currentIndexChanged, so the connection field is left alone in
    // that case.
    const QString r = QDir::cleanPath(folder);
    int i = cboRoot->findData(r);
    if (i < 0) {
        cboRoot->addItem(r, r);
        i = cboRoot->count() - 1;
    }
    cboRoot->setCurrentIndex(i);
}

void SignInWindow::rootChanged() {
    // A connection remembered for this installation takes precedence over the one its parameter
    // file or DAT files name.
    const QString stored = settings::signInConnection(cntKey(root()));
    txtCntStr->setText(stored.isEmpty() ? siteConnections(InstallPaths(root())).cntStr : stored);
    txtCntStr->setCursorPosition(0);
    // Clearing the password keeps one installation's password from being sent to another.
    txtPassword->clear();
    lblMsg->clear();
}

void SignInWindow::cmdBrowse_Click() {
    QFileDialog dlg(this, "選擇安裝位置 (內含 BIN、DAT、LOG)", root());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setViewMode(QFileDialog::List);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        chooseRoot(dlg.selectedFiles().first());
}

void SignInWindow::say(const QString& text) {
    lblMsg->setText(text);
    // A reason of several lines gets room instead of squeezing the fields.
    if (layout()) layout()->activate();
    // The window only grows to fit a message; it never shrinks back.
    resize(size().expandedTo(sizeHint()));
}

bool SignInWindow::cmdOK_Click() {
    lblMsg->clear();
    const InstallPaths paths(root());
    if (root() == demoRoot_) {
        // The demo is made, or brought up to date, before the first sign-in.
        say("正在準備示範資料,請稍候..");
        // Lets the waiting message paint before the possibly long creation of the demo blocks the
        // event loop.
        QCoreApplication::processEvents();
        try {
            WaitCursor wait;
            if (makeDemo) makeDemo(paths);
        } catch (const std::exception& e) {
            say(QString("無法建立示範資料: ") + e.what());
            return false;
        }
        // When nothing is remembered or typed, the demo's own SQLite business database is used.
        if (txtCntStr->text().trimmed().isEmpty()) txtCntStr->setText(paths.businessCntStr());
        lblMsg->clear();
    }
    SignIn s;
    s.root = root();
    s.userId = txtUserID->text();
    s.cntStr = txtCntStr->text();
    s.password = txtPassword->text();
    // For the demo, an empty password field sends the demo password rather than falling back to a
    // stored one.
    if (s.root == demoRoot_ && s.password.isEmpty()) s.password = demoDbPassword();
    const SignInOutcome o = prepareSignIn(s);
    if (!o.ok) {
        say(o.message);
        return false;
    }
    writeHandOver(o.handOver);
    settings::setSignInUser(o.handOver.userId);
    settings::setSignInRoot(s.root);
    QStringList roots;
    for (int i = 0; i < cboRoot->count(); ++i) {
        const QString r = cboRoot->itemData(i).toString();
        // The demo and package roots are left out because the constructor adds them anew on each
        // run.
        if (r != demoRoot_ && r != packagedRoot(toolFolder_)) roots << r;
    }
    settings::setSignInRoots(roots.join('|'));
    // The connection is remembered without its password; the password is in the hand-over, enciphered.
    settings::setSignInConnection(cntKey(s.root), o.handOver.cntStr);
    // The hand-over and remembered choices are already written at this point. If `start` is unset
    // or fails, the window stays open and shows the reason.
    if (!start || !start(o.program)) {
        say("無法啟動程式: " + o.program);
        return false;
    }
    accept();
    return true;
}
