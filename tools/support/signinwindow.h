#pragma once
#include <QDialog>
#include <functional>

#include "support/signin.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// vxmenu's sign-in window "登入": the user id (remembered), the installation to run and the
// connection of its business database; "登入" makes the demo installation when it is chosen and
// not there yet, hands the user over as the suite's menu does and starts the program.
class SignInWindow : public QDialog {
    Q_OBJECT
  public:
    // `toolFolder`: where vxmenu lives; it tells the package's installation and the program the
    // demo copies.
    explicit SignInWindow(const QString& toolFolder, QWidget* parent = nullptr);

    // Starts the program; replaceable so that the window can be driven on its own.
    std::function<bool(const QString& program)> start = [](const QString& p) { return startProgram(p); };
    // Makes a missing demo installation; replaceable for the same reason.
    std::function<void(const InstallPaths&)> makeDemo;

    QLineEdit* txtUserID = nullptr;
    QComboBox* cboRoot = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLineEdit* txtCntStr = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* lblMsg = nullptr;

    // The installation chosen now.
    QString root() const;
    // Adds a folder to the list (once) and chooses it.
    void chooseRoot(const QString& folder);
    // "登入": true when the program was started (the window is then accepted).
    bool cmdOK_Click();

  private:
    void cmdBrowse_Click();
    void rootChanged();
    void say(const QString& text);

    QString toolFolder_;
    QString demoRoot_;
};
