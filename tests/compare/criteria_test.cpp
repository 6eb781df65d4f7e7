/*
 * Tests the purchase-comparison criteria checks against each database backend. The checks cover
 * per-field validation, which normalises codes and fills the name beside them, the date and item
 * range checks, duplicate supplier refusal, the supplier and class pickers, and the name look-ups.
 * A final test confirms that hostile text changes no stored row. Every test gets a new TestContext
 * loaded with kFixture, builds CriteriaChecks on its ctx, and compares outcomes with expected
 * messages, field text and name text. Most tests end by requiring an empty error log. The
 * fieldText and nameText helpers map a CriteriaField and slot to the CriteriaFields member that
 * the check reads and rewrites.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "compare/criteria.h"
#include "testenv.h"

namespace {
// Corp rows give departments A01 and B02 plus warehouse code S1, and their StockNo values make
// warehouses 1 and 2 exist while 9 does not. Item m003 is stored in lower case so a typed M003
// must come back as stored. The LTYPE codes are inserted out of code order so the picker test can
// show code order.
const char* kFixture =
    "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A01', '採購部', '1');\n"
    "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('B02', '製造部', '2');\n"
    "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('S1', '一號倉', '1');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName, taxrate) VALUES ('A01', '甲商', '甲商股份有限公司', 5);\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName, taxrate) VALUES ('A02', '乙商', '乙商有限公司', 5);\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName, taxrate) VALUES ('B01', '丙商', '丙商企業社', 0);\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE, STKNo_S, buyprice, MinBuy, InTax, DUnit) VALUES "
    "('M001', '螺絲', 'M3x10', 'PCS', 'A', 'S-M001', 1.5, 100, 'Y', 'BOX');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE, STKNo_S, buyprice, MinBuy, InTax, DUnit) VALUES "
    "('M002', '螺帽', 'M3', 'PCS', 'A', '', 0.8, 200, 'N', 'BOX');\n"
    "INSERT INTO STK (STKNo, STKName) VALUES ('m003', '墊圈');\n"
    "INSERT INTO xxCODE (CodeType, Code, Dscp) VALUES ('LTYPE', '2', '五金');\n"
    "INSERT INTO xxCODE (CodeType, Code, Dscp) VALUES ('LTYPE', '1', '原料');\n"
    "INSERT INTO xxCODE (CodeType, Code, Dscp) VALUES ('UNIT', '1', '個');";

// Every row of every table the checks read, as one text: equal before and after means nothing changed.
QString snapshot(TestContext& t) {
    // Each row is joined with '|' and coalesce, so a row with a null name still adds a line
    // instead of turning the whole concatenation null; SUPP_PO is compared only by its row count.
    QString all;
    for (const char* sql :
         {"select CompNo || '|' || coalesce(CompSName, '') from Corp order by CompNo",
          "select SuppNo || '|' || coalesce(SuppSName, '') from Supp order by SuppNo",
          "select STKNo || '|' || coalesce(STKName, '') from STK order by STKNo",
          "select CodeType || Code || coalesce(Dscp, '') from xxCODE order by CodeType, Code",
          "select count(*) from SUPP_PO"}) {
        Recordset rs = t.conn().query(sql);
        for (; !rs.eof(); rs.moveNext()) all += rs.text(0) + "\n";
    }
    return all;
}

// Runs once per backend listed by SPC_INSTANTIATE_BACKENDS; SetUp loads the fixture into a fresh
// TestContext before each test.
class Criteria : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(kFixture);
    }
    std::unique_ptr<TestContext> t;
};

// One row of the field-check table; index picks the supplier slot and matters only for SuppNo, and
// nameAfter "-" is never compared because nameText gives null there.
struct FieldCase {
    CriteriaField field;
    int index;
    QString typed;
    bool pass;
    QString message;
    QString textAfter;  // the field's text after the check
    QString nameAfter;  // the name field beside it ("-" for fields without one)
};

// Returns a reference so a test can write the typed text into the right member and later read back
// what the check left there; any enum value the switch does not list falls through to lType.
QString& fieldText(CriteriaFields& t, CriteriaField f, int i) {
    switch (f) {
        case CriteriaField::PODateB:
            return t.poDateB;
        case CriteriaField::PODateE:
            return t.poDateE;
        case CriteriaField::DeptNo:
            return t.deptNo;
        case CriteriaField::STKNoB:
            return t.stkNoB;
        case CriteriaField::STKNoE:
            return t.stkNoE;
        case CriteriaField::SuppNo:
            return t.suppNo[i];
        case CriteriaField::StockNo:
            return t.stockNo;
    }
    return t.lType;
}

// DeptNo and StockNo share deptName because the warehouse check writes the department name; the
// date fields and the rest have no name field.
QString* nameText(CriteriaFields& t, CriteriaField f, int i) {
    switch (f) {
        case CriteriaField::DeptNo:
        case CriteriaField::StockNo:
            return &t.deptName;
        case CriteriaField::STKNoB:
            return &t.stkNameB;
        case CriteriaField::STKNoE:
            return &t.stkNameE;
        case CriteriaField::SuppNo:
            return &t.suppName[i];
        default:
            return nullptr;
    }
}
}  // namespace

// An accepted code is written back as stored, with its name; a name never outlives its code: an empty,
// refused or unknown code leaves the name field empty.
TEST_P(Criteria, FieldChecksAcceptFillOrRefuseWithTheirMessages) {
    using F = CriteriaField;
    // Worked cases: "s1" becomes "S1" named from its StockNo, while the two-character "A1" and
    // four-character "S123" are refused as non-three-character departments. "M003" comes back as
    // the stored "m003", and "20240201" is rewritten as "2024/02/01". A refused "2024/02/30" keeps
    // its text, blank "   " passes untouched, and A01 in slot 1 is refused because slot 0 holds
    // it.
    const FieldCase cases[] = {
        {F::PODateB, 0, "20240201", true, "", "2024/02/01", "-"},
        {F::PODateE, 0, "2024/02/29", true, "", "2024/02/29", "-"},
        {F::PODateE, 0, "2024/02/30", false, "日期格式錯誤", "2024/02/30", "-"},
        {F::PODateB, 0, "2024021", false, "日期格式錯誤", "2024021", "-"},
        {F::PODateB, 0, "   ", true, "", "   ", "-"},
        {F::DeptNo, 0, "s1", true, "", "S1", "倉庫別:1"},
        {F::DeptNo, 0, "S9", false, "無此倉庫別", "S9", ""},
        {F::DeptNo, 0, "S123", false, "部門別代碼一定要三碼", "S123", ""},
        {F::DeptNo, 0, "A1", false, "部門別代碼一定要三碼", "A1", ""},
        {F::DeptNo, 0, "a01", true, "", "A01", "採購部"},
        {F::DeptNo, 0, "Z99", false, "無此部門代號", "Z99", ""},
        {F::DeptNo, 0, "", true, "", "", ""},
        {F::STKNoB, 0, "M001", true, "", "M001", "螺絲"},
        {F::STKNoB, 0, " m002", true, "", "M002", "螺帽"},
        {F::STKNoE, 0, "M003", true, "", "m003", "墊圈"},
        {F::STKNoB, 0, "X9", false, "無此物料代號", "X9", ""},
        {F::STKNoE, 0, "X9", false, "無此物料代號", "X9", ""},
        {F::STKNoE, 0, "", true, "", "", ""},
        {F::SuppNo, 2, "B01", true, "", "B01", "丙商"},
        {F::SuppNo, 2, "b01 ", true, "", "B01", "丙商"},
        {F::SuppNo, 2, "Q77", false, "廠商代號錯誤", "Q77", ""},
        {F::SuppNo, 2, "  ", true, "", "  ", ""},
        {F::SuppNo, 1, "A01", false, "此廠商已選擇,不可以重複選擇廠商", "A01", ""},
    };
    CriteriaChecks checks(t->ctx);
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        CriteriaFields texts;
        // Names start as "old", so a check that neither fills nor clears a name shows up as "old"
        // instead of the expected text.
        texts.deptName = texts.stkNameB = texts.stkNameE = "old";
        texts.suppName.fill("old");
        // This slot is what makes the slot-1 A01 case a duplicate; the check after each case shows
        // no check rewrites it.
        texts.suppNo[0] = "A01";  // the first supplier field already holds A01
        fieldText(texts, c.field, c.index) = c.typed;
        const CheckOutcome out = checks.checkField(c.field, c.index, texts);
        EXPECT_EQ(out.pass, c.pass);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(fieldText(texts, c.field, c.index), c.textAfter);
        if (QString* name = nameText(texts, c.field, c.index)) {
            EXPECT_EQ(*name, c.nameAfter);
        }
        EXPECT_EQ(texts.suppNo[0], "A01");
    }
    // Refusals must come back only as messages, with nothing written to the error log.
    EXPECT_EQ(t->errLog(), "");
}

// A warehouse is one the company table names in StockNo; its own department is "S" and its code.
TEST_P(Criteria, WarehousesAreThoseOfTheCompanyTable) {
    struct Case {
        QString stockNo;
        bool pass;
        QString message, stockAfter, deptAfter, nameAfter;
    };
    // " 2 " is trimmed to "2" and sets the department to "S2" with a generated name. A refused "9"
    // clears the name. An empty warehouse leaves department and name as they were.
    const Case cases[] = {
        {"1", true, "", "1", "S1", "倉庫別:1"},
        {" 2 ", true, "", "2", "S2", "倉庫別:2"},
        {"9", false, "無此倉庫別", "9", "S9", ""},
        {"", true, "", "", "S9", "old"},  // nothing to check: the window empties the department itself
    };
    CriteriaChecks checks(t->ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stockNo.toStdString());
        CriteriaFields texts;
        texts.stockNo = c.stockNo;
        texts.deptNo = "S9";
        texts.deptName = "old";
        const CheckOutcome out = checks.checkField(CriteriaField::StockNo, 0, texts);
        EXPECT_EQ(out.pass, c.pass);
        EXPECT_EQ(out.message, c.message);
        // Compared as lists so a failure shows all three fields together.
        EXPECT_EQ((QStringList{texts.stockNo, texts.deptNo, texts.deptName}),
                  (QStringList{c.stockAfter, c.deptAfter, c.nameAfter}));
    }
    EXPECT_EQ(t->errLog(), "");
}

// Criteria that can match nothing are named before the grid is read; the item range compares as the
// code columns do, without letter case.
TEST_P(Criteria, AReversedPeriodOrItemRangeIsRefusedBeforeTheQuery) {
    using F = CriteriaField;
    // These strings serve both as expected messages and to mark which cases should count as a
    // reversed period.
    const QString period = "報價有效日期迄日不可以早於起日", items = "物料代號迄號不可以小於起號";
    struct Case {
        QString dateB, dateE, stkB, stkE;
        QString message;  // "" = passes
        F field;
    };
    // "m002" to "M001" is reversed because letter case is ignored, while "M002" to "m002" is equal
    // and passes. An empty end code passes. When both period and items are reversed, the period is
    // reported, on PODateE.
    const Case cases[] = {
        {"2024/03/01", "2024/02/29", "", "", period, F::PODateE},
        {"2024/03/01", "2024/03/01", "", "", "", F::PODateE},
        {"2024/03/01", "2024/03/31", "M002", "M001", items, F::STKNoE},
        {"2024/03/01", "2024/03/31", "M001", "M002", "", F::PODateE},
        {"2024/03/01", "2024/03/31", "m001", "M002", "", F::PODateE},
        {"2024/03/01", "2024/03/31", "m002", "M001", items, F::STKNoE},
        {"2024/03/01", "2024/03/31", "M002", "m002", "", F::PODateE},
        {"2024/03/01", "2024/03/31", "M002", "", "", F::PODateE},
        {"2024/03/31", "2024/03/01", "M002", "M001", period, F::PODateE},
    };
    CriteriaChecks checks(t->ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE((c.dateB + " " + c.dateE + " " + c.stkB + " " + c.stkE).toStdString());
        CriteriaFields f;
        f.poDateB = c.dateB;
        f.poDateE = c.dateE;
        f.stkNoB = c.stkB;
        f.stkNoE = c.stkE;
        // parseCriteria turns the texts into the CriteriaValue that both periodReversed and
        // checkRanges read.
        const CriteriaValue v = parseCriteria(t->ctx, f);
        EXPECT_EQ(periodReversed(v), c.message == period);
        const RangeOutcome out = checks.checkRanges(v);
        EXPECT_EQ(out.pass, c.message.isEmpty());
        EXPECT_EQ(out.message, c.message);
        // The offending field is only meaningful on a refusal.
        if (!out.pass) {
            EXPECT_EQ(out.field, c.field);
        }
    }
    EXPECT_EQ(t->errLog(), "");
}

// Codes that differ only in letter case are one supplier under the code-case rule.
TEST_P(Criteria, DuplicateSupplierIsRefusedInAnyLetterCase) {
    struct Case {
        int index;
        QString code;
        bool pass;
    };
    // Slot 2 holds " B01 " with spaces yet still blocks B01 in slot 1. A slot's own code does not
    // count against itself, so A01 at 0 and A02 at 4 pass. "a01" at slot 3 matches A01.
    const std::array<QString, 5> fields{"A01", "", " B01 ", "", "A02"};
    for (const Case& c : {Case{1, "A01", false}, Case{1, "B01", false}, Case{4, "A02", true},
                          Case{0, "A01", true}, Case{3, "a01", false}, Case{3, "A03", true}}) {
        const CheckOutcome out = CriteriaChecks(t->ctx).CheckSupp(c.index, c.code, fields);
        EXPECT_EQ(out.pass, c.pass) << c.index << " " << c.code.toStdString();
        EXPECT_EQ(out.message, c.pass ? "" : "此廠商已選擇,不可以重複選擇廠商");
    }
}

TEST_P(Criteria, DataCheckNeedsBothDates) {
    CriteriaChecks checks(t->ctx);
    // A blank start date counts as missing.
    EXPECT_EQ(checks.DataCheck(" ", "2024/02/29").message, "請指定報價有效日期起日");
    EXPECT_EQ(checks.DataCheck("2024/02/01", "").message, "請指定報價有效日期迄日");
    // DataCheck only requires both dates; a reversed period is left for checkRanges.
    const CheckOutcome reversed = checks.DataCheck("2024/03/01", "2024/02/01");
    EXPECT_TRUE(reversed.pass);
    EXPECT_EQ(reversed.message, "");
}

TEST_P(Criteria, SupplierListTakesASingleMatchAndOtherwiseAsksThePicker) {
    struct Case {
        QString start;
        int listed;  // rows the picker is shown; 0 = not shown
        bool found;
        QString code, name;
    };
    // "B" matches only B01, which is taken with no picker. "A0" lists two rows and "" lists all
    // three, with the picker choosing A02 each time. "Z" matches nothing, returns false and leaves
    // the code as typed.
    const Case cases[] = {
        {"B", 0, true, "B01", "丙商"},
        {"A0", 2, true, "A02", "乙商"},
        {"", 3, true, "A02", "乙商"},
        {"Z", 0, false, "Z", ""},
    };
    for (const Case& c : cases) {
        int listed = 0;
        QStringList heads;
        // The picker counts the rows it is shown, records both headings, takes the A02 row when
        // present and returns true to accept.
        auto pick = [&](const TextRows& rows, const QString& h1, const QString& h2, QString& code,
                        QString& name) {
            heads = {h1, h2};
            for (int r = 0; r < rows.rows(); ++r) {
                ++listed;
                if (rows.at(r, 0) == "A02") code = rows.at(r, 0), name = rows.at(r, 1);
            }
            return true;
        };
        QString code = c.start, name;
        EXPECT_EQ(CriteriaChecks(t->ctx).GetSupp(code, name, pick), c.found) << c.start.toStdString();
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(name, c.name);
        if (c.listed) {
            EXPECT_EQ(heads, QStringList({"廠商代號", "廠商名稱"}));
        }
    }
    // Cancelling the list finds nothing and leaves the start text.
    QString code = "A", name;
    EXPECT_FALSE(CriteriaChecks(t->ctx).GetSupp(code, name, [](auto&&...) { return false; }));
    EXPECT_EQ(code, "A");
}

TEST_P(Criteria, SingleSupplierIsTakenWithoutAList) {
    // With one supplier left, an empty start matches exactly one row, so the picker must not be
    // called.
    t->exec("DELETE FROM Supp WHERE SuppNo <> 'B01'");
    QString code, name;
    EXPECT_TRUE(CriteriaChecks(t->ctx).GetSupp(code, name, [](auto&&...) {
        ADD_FAILURE() << "list shown for one supplier";
        return false;
    }));
    EXPECT_EQ(code, "B01");
    EXPECT_EQ(name, "丙商");
}

TEST_P(Criteria, ClassListIsShownInCodeOrderOnlyWhenThereAreClasses) {
    CriteriaChecks checks(t->ctx);
    QStringList shown;
    // Records each row's description in shown order and picks the second; 原料 before 五金 proves
    // ordering by Code rather than by insertion.
    const auto pickSecond = [&](const TextRows& rows, QString& item) {
        for (int r = 0; r < rows.rows(); ++r) shown << rows.at(r, 0);
        item = shown.value(1);
        return true;
    };
    EXPECT_EQ(checks.GetLTYPE(pickSecond), "五金");
    EXPECT_EQ(shown, QStringList({"原料", "五金"}));
    // A picker returning false yields an empty class even though it set item.
    EXPECT_EQ(checks.GetLTYPE([](const TextRows&, QString& item) {
        item = "ignored";
        return false;
    }),
              "");
    // With no LTYPE rows the picker is never called and the result is empty.
    t->exec("DELETE FROM xxCODE WHERE CodeType = 'LTYPE'");
    shown.clear();
    EXPECT_EQ(checks.GetLTYPE(pickSecond), "");
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(Criteria, NameLookUpsForReportsAndGrid) {
    QString name = "keep";
    // An unknown code returns false and leaves name alone; a known one gives the full SuppName,
    // not SuppSName.
    EXPECT_FALSE(GetSuppName(t->ctx, "Q77", name));
    EXPECT_EQ(name, "keep");
    EXPECT_TRUE(GetSuppName(t->ctx, "A01", name));
    EXPECT_EQ(name, "甲商股份有限公司");

    StkDscp d;
    ASSERT_TRUE(GetSTKDscp(t->ctx, "M001", d));
    EXPECT_EQ(QStringList({d.name, d.spec, d.code2, d.unit, d.inTax, d.dUnit}),
              QStringList({"螺絲", "M3x10", "S-M001", "PCS", "Y", "BOX"}));
    EXPECT_DOUBLE_EQ(d.price.toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(d.minBuy, 100);
    // An unknown item still returns true and resets every field, to price "0" and minBuy 0,
    // overwriting what M001 left in d.
    ASSERT_TRUE(GetSTKDscp(t->ctx, "NOPE", d));
    EXPECT_EQ(QStringList({d.name, d.spec, d.code2, d.unit}), QStringList({"", "", "", ""}));
    EXPECT_EQ(d.price, "0");
    EXPECT_EQ(d.minBuy, 0);
    EXPECT_EQ(t->errLog(), "");
}

TEST_P(Criteria, HostileTextReachesSqlOnlyAsQuotedLiterals) {
    // Quotes, comment markers, LIKE wildcards, full-width punctuation, CR/LF and two texts of 3000
    // and 4000 characters, each fed to every field and look-up.
    const QStringList hostile = {"'; DROP TABLE Supp; --",
                                 "A01' OR '1'='1",
                                 "x'); DELETE FROM STK; --",
                                 "/* c */ 1",
                                 "-- A01",
                                 "'''",
                                 "A\\'",
                                 "%_%",
                                 "甲商'；中文",
                                 "A01,B01\r\nC",
                                 QString(3000, QChar(0x5546)),
                                 QString(4000, '\'')};
    // Taken before any check runs and compared at the end, so any statement that slipped through
    // as SQL would show as a changed row or count.
    const QString before = snapshot(*t);
    CriteriaChecks checks(t->ctx);
    // Each hostile text must fail with one of these validation messages, not with a database
    // error.
    const QSet<QString> allowed = {"日期格式錯誤", "部門別代碼一定要三碼", "無此部門代號",
                                   "無此物料代號", "廠商代號錯誤",         "無此倉庫別"};
    using F = CriteriaField;
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.left(40).toStdString());
        for (F f : {F::PODateB, F::PODateE, F::DeptNo, F::STKNoB, F::STKNoE, F::SuppNo, F::StockNo}) {
            CriteriaFields texts;
            // Slot 3 is empty in every other slot's text, so a supplier refusal can only come from
            // the lookup, not from a duplicate.
            fieldText(texts, f, 3) = text;
            const CheckOutcome out = checks.checkField(f, 3, texts);
            EXPECT_FALSE(out.pass);
            EXPECT_TRUE(allowed.contains(out.message)) << out.message.toStdString();
        }
        CriteriaFields range;
        range.stkNoB = text;
        range.stkNoE = "M001";
        // Range outcomes are not asserted; the runs in both orders only feed the text to the range
        // query, checked by the empty error log and unchanged snapshot.
        checks.checkRanges(parseCriteria(t->ctx, range));
        std::swap(range.stkNoB, range.stkNoE);
        checks.checkRanges(parseCriteria(t->ctx, range));
        QString code = text, name;
        EXPECT_FALSE(checks.GetSupp(code, name, [](auto&&...) {
            ADD_FAILURE() << "no supplier begins with hostile text";
            return false;
        }));
        EXPECT_FALSE(GetSuppName(t->ctx, text, name));
        StkDscp d;
        EXPECT_TRUE(GetSTKDscp(t->ctx, text, d));
        EXPECT_EQ(d.name, "");
    }
    EXPECT_EQ(t->errLog(), "");
    EXPECT_EQ(snapshot(*t), before);
}

// Creates one instance of every Criteria test per backend.
SPC_INSTANTIATE_BACKENDS(Criteria);
