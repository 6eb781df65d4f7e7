/*
 * Implements the steps that spcq31-report and spcq31-decide share: declaring the database and
 * criteria options, checking how they are combined, opening the business database, and checking
 * the criteria fields as the window checks them. A caller runs checkUsage first, because
 * openDatabase takes the --cnt branch whenever --root is absent. In the --root branch a rights
 * check on the installation's menu database comes first; only then is the stored connection used,
 * and only when it belongs to that installation. Each step tells its refusal through the Say
 * callback and returns an exit status from status, or 0 to go on.
 */
#include "support/commandline.h"

#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <vector>

#include "compare/criteria.h"
#include "data/connection.h"
#include "data/locking.h"
#include "platform/oledb.h"
#include "platform/settingsstore.h"
#include "platform/widgets/msgbox.h"
#include "startup/bmmain.h"
#include "startup/connectdb.h"
#include "startup/msgcatalogue.h"
#include "startup/rights.h"
#include "support/installation.h"
#include "support/signin.h"

namespace commandline {
namespace {
// The connection string with the password from standard input or SPC_DB_PASSWORD added, unless
// it names one itself.
QString withPassword(const QString& cs, bool fromStdin) {
    // A string that already names a password is passed on unchanged. Otherwise the password from
    // standard input or SPC_DB_PASSWORD is appended. When neither source gives one, the string
    // still goes on unchanged and the connection is tried without a password.
    if (parseOleDb(cs).contains(QStringLiteral("password"))) return cs;
    QString pw;
    return passwordFromStdinOrEnvironment(fromStdin, &pw) ? addPassword(cs, pw) : cs;
}
}  // namespace

// pwStdin is the only option here without a value name, so it is a plain flag; the others each
// take one value, and supp may be repeated.
CriteriaOptions::CriteriaOptions()
    : root("root",
           "Installation folder (BIN, DAT, LOG): use the connection stored for the program, deciphered with "
           "PwdKey of DAT/VXPARAM.INI, as the program does. The user must pass the program's rights check in "
           "the installation's menu database.",
           "dir"),
      user("user",
           "With --root: the user whose right to run SPCQ31 is checked (default: the user of the last "
           "sign-in).",
           "id"),
      cnt("cnt",
          "Connection string of the business database (OLE DB form). A password written here is visible to "
          "other local users (ps): leave it out and give it in SPC_DB_PASSWORD or with --password-stdin.",
          "string"),
      pwStdin("password-stdin",
              "Read the database password for --cnt from the first line of standard input."),
      from("from", "Quotation validity date, from (txtPODateB).", "date"),
      to("to", "Quotation validity date, to (txtPODateE).", "date"),
      dept("dept", "Department code (txtDeptNo).", "code"),
      itemFrom("item-from", "Item code range, from (txtSTKNoB).", "code"),
      itemTo("item-to", "Item code range, to (txtSTKNoE).", "code"),
      lType("class", "Item class description (txtLType).", "text"),
      supp("supp", "Supplier code, up to five times, in field order; an empty value leaves that field blank.",
           "code") {}

void CriteriaOptions::addTo(QCommandLineParser& p) const {
    // The order of this list is the order in which the parser's help shows the options.
    p.addOptions({root, user, cnt, pwStdin, from, to, dept, itemFrom, itemTo, lType, supp});
}

// A lock wait counts as a Conflict (3) whether the driver reports it as a fault kind or as the
// number of locking::kLockTimeout written as text. Any other failure is Failed (2).
int statusOf(const AppError& e) {
    return e.fault() == DbFault::LockWait || e.number() == QString::number(locking::kLockTimeout)
               ? status::Conflict
               : status::Failed;
}

// The error is written to the log under `proc` before it is told, so the log keeps it whatever
// `say` does with the text.
int failed(const QString& proc, const AppError& e, const Say& say) {
    WriteErrLog(proc, e);
    say(e.told());
    return statusOf(e);
}

void sayBoxes(const Say& say) {
    // The title and icon are ignored. A Yes/No question gets No and every other box gets Ok, so no
    // routine waits for a person. `say` is captured by value, so the handler keeps working after
    // this function returns.
    msgbox::setHandler([say](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons b) {
        say(text);
        return b == msgbox::Buttons::YesNo ? msgbox::Answer::No : msgbox::Answer::Ok;
    });
}

int checkUsage(const QCommandLineParser& p, const CriteriaOptions& o, const Say& say) {
    // Equal flags cover both wrong cases, neither option given and both given. The usage status 2
    // equals status::Failed.
    if (p.isSet(o.root) == p.isSet(o.cnt)) {
        say("give either --root or --cnt");
        return 2;
    }
    if (p.isSet(o.user) && !p.isSet(o.root)) {
        say("--user goes with --root");
        return 2;
    }
    // More than five is refused here; checkedCriteria would otherwise silently keep only the first
    // five.
    if (p.values(o.supp).size() > 5) {
        say("at most five suppliers");
        return 2;
    }
    return 0;
}

int openDatabase(Globals& g, const QCommandLineParser& p, const CriteriaOptions& o, const Say& say) {
    try {
        if (p.isSet(o.root)) {
            const InstallPaths paths(p.value(o.root));
            setProgramLocation(g, paths.program());
            // InitMsgDB runs before the rights check so that a refusal can be told in the
            // catalogue's words through LocalMsg.
            InitGlobal(g);
            InitMsgDB(g);
            // The stored connection serves only a user the program itself would let in.
            const QString userId = p.isSet(o.user) ? p.value(o.user) : settings::signInUser();
            // A blank or whitespace-only id, whether given or taken from the last sign-in, stops
            // here with status 2.
            if (userId.trimmed().isEmpty()) {
                say("give --user: whose right to run the program is checked");
                return 2;
            }
            const RunRight right = checkRunRight(g, siteConnections(paths).menuCntStr, userId, g.programName);
            if (!right.allowed) {
                say(right.reason + "\r\n" + LocalMsg(g, "ProgStopRun"));
                return status::NoRight;
            }
            // The ids that the check returned are used, not the raw --user text.
            g.gvUserID = right.userId;
            g.gvGrpID = right.grpId;
            // The connection stored by a sign-in serves only that sign-in's installation.
            const QString apid = settings::handOver().apid;
            const QString owner = settings::connectionRoot(apid);
            const auto same = [](const QString& a, const QString& b) {
                // canonicalFilePath is empty for a path that does not exist. So a missing owner or
                // a missing root never matches, while two spellings of the same folder, including
                // through a symbolic link, do match.
                const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
                return !ca.isEmpty() && ca == cb;
            };
            if (!same(owner, paths.root)) {
                say(QStringLiteral("儲存的資料庫連線不屬於安裝 %1%2,不使用;請先在此安裝登入一次")
                        .arg(paths.root,
                             owner.isEmpty() ? QString() : QStringLiteral("(屬於 %1)").arg(owner)));
                return status::Failed;
            }
            // The stored connection is loaded only after both the rights check and the owner check
            // have passed.
            InitGCNT(g);
            say(QStringLiteral("資料庫: ") + maskPassword(g.gvCntStr));
        } else {
            // The --cnt branch makes no rights check. The type of the database is set only after
            // the connection has opened.
            g.gvCntStr = withPassword(p.value(o.cnt), p.isSet(o.pwStdin));
            g.gvConn = std::make_unique<DbConnection>();
            g.gvConn->open(g.gvCntStr);
            SetDBType(g);
        }
    } catch (const StopProgram&) {
        return status::Failed;
    } catch (const AppError& e) {
        // As the program tells it: the string without its password, and the fault in Chinese.
        say((p.isSet(o.cnt) ? "連線失敗!\r\n" + maskPassword(g.gvCntStr) + "\r\n" : QString()) + e.told());
        return statusOf(e);
    }
    return 0;
}

int checkedCriteria(Globals& g, const QCommandLineParser& p, const CriteriaOptions& o, CriteriaValue& out,
                    const Say& say) {
    // Options that were not given come through as empty strings, as empty fields in the window
    // would.
    CriteriaFields t;
    t.poDateB = p.value(o.from);
    t.poDateE = p.value(o.to);
    t.deptNo = p.value(o.dept);
    t.stkNoB = p.value(o.itemFrom);
    t.stkNoE = p.value(o.itemTo);
    t.lType = p.value(o.lType);
    const QStringList supps = p.values(o.supp);
    // Supplier slots beyond the values given stay as CriteriaFields leaves them.
    for (int i = 0; i < supps.size() && i < 5; ++i) t.suppNo[i] = supps[i];
    CriteriaChecks checks(g);
    struct Check {
        CriteriaField field;
        int index;
    };
    std::vector<Check> fields{{CriteriaField::PODateB, 0},
                              {CriteriaField::PODateE, 0},
                              {CriteriaField::DeptNo, 0},
                              {CriteriaField::STKNoB, 0},
                              {CriteriaField::STKNoE, 0}};
    // All five supplier slots are checked, including empty ones.
    for (int i = 0; i < 5; ++i) fields.push_back({CriteriaField::SuppNo, i});
    // The first field that fails stops the checks, and its message is the only one told; the
    // status 1 equals status::Refused.
    for (const Check& f : fields) {
        const CheckOutcome r = checks.checkField(f.field, f.index, t);
        if (!r.pass) {
            say(r.message);
            return 1;
        }
    }
    // Only after every field has passed are the fields parsed, and the ranges are then checked on
    // the parsed value.
    out = parseCriteria(g, t);
    // A reversed period or item range is refused as the grid refuses it.
    if (const RangeOutcome ranges = checks.checkRanges(out); !ranges.pass) {
        say(ranges.message);
        return status::Refused;
    }
    return 0;
}

}  // namespace commandline
