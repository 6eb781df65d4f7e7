// The save's plan without a database: which flags it writes, which records it logs, and when it
// refuses because another user changed the rows, on the paths that once left two winners.
#include <gtest/gtest.h>

#include <QStringList>

#include "compare/saveplan.h"
#include "testenv.h"

namespace {

DecisionRow q(qint64 rno, const char* supp, const char* dept, double price, const char* flag = "",
              const char* item = "I01") {
    return {rno, item, supp, dept, flag, QVariant(price)};
}

// "rno=flag" for each write, in order.
QStringList writesOf(const saveplan::Plan& p) {
    QStringList out;
    for (const quotationsql::FlagByRNo& w : p.writes) out << QString("%1=%2").arg(w.rno).arg(w.flag);
    return out;
}

// "dept:before>after" per record, a winner as supplier@price, none as "-".
QStringList changesOf(const saveplan::Plan& p) {
    const auto winner = [](const awardlog::Winner& w) {
        return w.suppNo.isEmpty() ? QString("-") : w.suppNo + "@" + QString::number(w.price.toDouble());
    };
    QStringList out;
    for (const awardlog::Change& c : p.changes)
        out << c.deptNo + ":" + winner(c.before) + ">" + winner(c.after);
    return out;
}

class SavePlan : public testing::Test {
  protected:
    void SetUp() override { ctx.dialect.dbType = "SQLITE"; }
    DataContext ctx;
};

// Grid rows as the grid knows them, the quotations the save reads, what it writes and logs.
TEST_F(SavePlan, OneWinnerPerItemAndDepartment) {
    const auto row = [](std::vector<std::pair<qint64, QString>> known, std::optional<qint64> rno,
                        const char* supp, std::vector<qint64> outside = {}) {
        saveplan::Row r;
        r.row = 1;
        r.stkNo = "i01";  // the database's case rule matches it to I01
        r.known = std::move(known);
        r.outsideKnown = std::move(outside);
        r.chosenRno = rno;
        r.chosenSupp = supp;
        return r;
    };
    const struct Case {
        const char* name;
        saveplan::Row row;
        std::vector<DecisionRow> found;
        QStringList writes, changes;
        int items;
    } cases[] = {
        // After an export every department holds a copy of the warehouse's winner: a choice without
        // a department takes the chosen supplier where it quoted and leaves the others without one.
        {"after an export, no department",
         row({{1, "Y"}, {2, ""}, {3, "Y"}, {4, "Y"}}, std::nullopt, "b01"),
         {q(1, "A01", "S1", 10, "Y"), q(2, "B01", "S1", 9), q(3, "A01", "D01", 10, "Y"),
          q(4, "A01", "D02", 10, "Y")},
         {"1=", "2=Y", "3=", "4="},
         {"D01:A01@10>-", "D02:A01@10>-", "S1:A01@10>B01@9"},
         1},
        // Twins in a cell, no department: the later of two undecided ones counts.
        {"undecided twins, no department",
         row({{1, ""}, {2, ""}, {3, ""}}, std::nullopt, "A01"),
         {q(1, "A01", "D01", 10), q(2, "A01", "D01", 20), q(3, "B01", "D01", 15)},
         {"2=Y"},
         {"D01:->A01@20"},
         1},
        // A decided twin counts over a later undecided one: it stays, nothing is written.
        {"the earlier twin decided, no department",
         row({{1, "Y"}, {2, ""}, {3, ""}}, std::nullopt, "A01"),
         {q(1, "A01", "D01", 10, "Y"), q(2, "A01", "D01", 20), q(3, "B01", "D01", 15)},
         {},
         {},
         1},
        // With a department the quotation the buyer saw is the one marked, whatever its twin holds.
        {"the shown twin, department given",
         row({{1, "Y"}, {2, ""}, {3, ""}}, 2, ""),
         {q(1, "A01", "D01", 10, "Y"), q(2, "A01", "D01", 20), q(3, "B01", "D01", 15)},
         {"1=", "2=Y"},
         {"D01:A01@10>A01@20"},
         1},
        // Another supplier chosen: the decided twin loses its flag.
        {"a twin never keeps an old flag",
         row({{1, "Y"}, {2, ""}, {3, ""}}, std::nullopt, "B01"),
         {q(1, "A01", "D01", 10, "Y"), q(2, "A01", "D01", 20), q(3, "B01", "D01", 15)},
         {"1=", "3=Y"},
         {"D01:A01@10>B01@15"},
         1},
        // A winner outside a grid of entered suppliers is taken off by a choice and by clearing.
        {"a new choice over an outside winner",
         row({{1, ""}, {2, ""}}, 2, "", {3}),
         {q(1, "A01", "D01", 10), q(2, "B01", "D01", 9), q(3, "C01", "D01", 12, "Y")},
         {"2=Y", "3="},
         {"D01:C01@12>B01@9"},
         1},
        {"clearing an outside winner",
         row({{1, ""}, {2, ""}}, std::nullopt, "", {3}),
         {q(1, "A01", "D01", 10), q(2, "B01", "D01", 9), q(3, "C01", "D01", 12, "Y")},
         {"3="},
         {"D01:C01@12>-"},
         0},
        // Quotations of other items are no business of this save.
        {"other items pass",
         row({{1, ""}}, 1, ""),
         {q(1, "A01", "D01", 10), q(9, "A01", "D01", 5, "Y", "I02")},
         {"1=Y"},
         {"D01:->A01@10"},
         1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const saveplan::Plan p = saveplan::plan(ctx, {k.row}, k.found);
        EXPECT_TRUE(p.conflicts.empty());
        EXPECT_EQ(writesOf(p), k.writes);
        EXPECT_EQ(changesOf(p), k.changes);
        EXPECT_EQ(p.items, k.items);
        // Afterwards every quotation of the item holds a flag the grid is told of.
        for (const DecisionRow& d : k.found) {
            if (d.stkNo == "I01") {
                EXPECT_TRUE(p.after.contains(d.rno)) << d.rno;
            }
        }
    }
}

// Another user's change to any quotation of a row refuses the save of that row, and nothing is
// planned for the others either.
TEST_F(SavePlan, AnotherUsersChangeRefusesTheSave) {
    const auto rows = [] {
        saveplan::Row a;
        a.row = 3;
        a.stkNo = "I01";
        a.known = {{1, ""}, {2, ""}};
        a.outsideKnown = {5};
        a.chosenRno = 1;
        saveplan::Row b;
        b.row = 7;
        b.stkNo = "I02";
        b.known = {{11, "Y"}};
        b.chosenRno = 11;
        return std::vector<saveplan::Row>{a, b};
    }();
    const std::vector<DecisionRow> asRead = {q(1, "A01", "D01", 10), q(2, "B01", "D01", 9),
                                             q(5, "C01", "D01", 12, "Y"), q(11, "A01", "D01", 3, "Y", "I02")};
    const struct {
        const char* name;
        std::function<void(std::vector<DecisionRow>&)> other;
        std::vector<int> conflicts;
    } cases[] = {
        {"a quotation of the grid decided", [](auto& f) { f[1].flag = "Y"; }, {3}},
        {"a quotation of the grid gone", [](auto& f) { f.erase(f.begin()); }, {3}},
        {"the outside winner taken off", [](auto& f) { f[2].flag = ""; }, {3}},
        {"the outside winner gone", [](auto& f) { f.erase(f.begin() + 2); }, {3}},
        {"a winner appeared outside the grid", [](auto& f) { f.push_back(q(6, "D01", "D01", 8, "Y")); }, {3}},
        {"two rows changed",
         [](auto& f) {
             f[1].flag = "Y";
             f[3].flag = "";
         },
         {3, 7}},
    };
    const saveplan::Plan unchanged = saveplan::plan(ctx, rows, asRead);
    ASSERT_TRUE(unchanged.conflicts.empty());
    EXPECT_EQ(writesOf(unchanged), (QStringList{"1=Y", "5="}));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<DecisionRow> found = asRead;
        k.other(found);
        const saveplan::Plan p = saveplan::plan(ctx, rows, found);
        EXPECT_EQ(p.conflicts, k.conflicts);
        EXPECT_TRUE(p.writes.empty());
        EXPECT_TRUE(p.changes.empty());
    }
}

// The log says how each row was decided, or the tool's way for all; the reason goes with a new winner.
TEST_F(SavePlan, TheLogSaysHowAndWhy) {
    saveplan::Row r;
    r.row = 1;
    r.stkNo = "I01";
    r.known = {{1, ""}, {2, "Y"}};
    r.chosenRno = 1;
    r.how = awardlog::How::Auto;
    r.reason = "交期";
    r.note = "急件";
    const std::vector<DecisionRow> found = {q(1, "A01", "D01", 10), q(2, "B01", "D01", 9, "Y")};
    for (const std::optional<awardlog::How> as :
         {std::optional<awardlog::How>(), std::optional(awardlog::How::Tool)}) {
        const saveplan::Plan p = saveplan::plan(ctx, {r}, found, as);
        ASSERT_EQ(p.changes.size(), 1u);
        EXPECT_EQ(p.changes[0].how, as.value_or(awardlog::How::Auto));
        EXPECT_EQ(p.changes[0].reason, "交期");
        EXPECT_EQ(p.changes[0].note, "急件");
    }
    r.chosenRno.reset();  // cleared: no winner, no reason
    const saveplan::Plan cleared = saveplan::plan(ctx, {r}, found);
    ASSERT_EQ(cleared.changes.size(), 1u);
    EXPECT_EQ(cleared.changes[0].reason, "");
}

}  // namespace
