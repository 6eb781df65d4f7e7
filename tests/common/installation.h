#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

#include "testenv.h"

// An installed program the way the suite lays it out: <root>/BIN (program folder), DAT/VXPARAM.INI,
// LOG, BIN/VXMSG.MDB, a business and a menu database on the backend, and the settings store filled
// the way the menu program leaves it before it starts a program.
class Installation {
  public:
    explicit Installation(Backend backend);

    QString root() const { return dir_.path(); }
    QString binDir() const { return root() + "/BIN"; }
    QString programFile() const { return binDir() + "/SPCQ31"; }
    QString paramFile() const { return root() + "/DAT/VXPARAM.INI"; }
    QString errFile() const { return root() + "/LOG/SPCQ31.ERR"; }
    QString catalogueFile() const { return binDir() + "/VXMSG.MDB"; }
    QString pwdKey() const { return QStringLiteral("Qz7#kP"); }

    // Catalogue texts of the fixture.
    static QString msgText(const QString& id);

    // [PARAM] keys beside PwdKey.
    void writeParams(const QString& extraLines = QString());
    // SYS/VX/APID, VEXOR/ADOCntStr/<id> (no password) and VEXOR/DBPWD/<id> (enciphered).
    void storeConnection();
    // SYS/VX/VXMENUCNTSTR, GrpID, UserID.
    void handOver(const QString& user, const QString& group);
    // A user of the menu database and the right row of its group (a null flag writes NULL).
    void addUser(const QString& user, const QString& group);
    void addRight(const QString& group, const QString& progId, const QVariant& rFlag);
    // Everything a normal start needs: parameters, stored connection, user U01 of group G1 allowed.
    void makeReady();

    std::unique_ptr<TestDatabase> business;
    std::unique_ptr<TestDatabase> menu;

  private:
    QTemporaryDir dir_;
};

// A running process called SPCQ31 (a copy of sleep) that stands for another user's running copy of
// the program; `lockText` is the lock file its copy would hold, as QLockFile writes it.
class OtherRunningCopy {
  public:
    OtherRunningCopy();
    ~OtherRunningCopy();
    bool running() const { return p_.state() == QProcess::Running; }
    QByteArray lockText() const;

  private:
    QTemporaryDir dir_;
    QProcess p_;
};
