// Reports A to F on the demo data must keep giving the same pages, page texts and CSV. The expected
// figures were taken from the reports as they printed before the document kept its rows compactly;
// a deliberate change to a report regenerates them with SPC_GOLDEN_UPDATE=1. The pages, the CSV and
// the spreadsheet are made from one report value; the spreadsheets and CSV files are left in
// SPC_XLSX_DIR, where tests/compare/xlsx_readback.py reads them back with a real reader.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include "compare/reports.h"
#include "platform/widgets/msgbox.h"
#include "preview/frmprintsign.h"
#include "report/report.h"
#include "report/reportoutput.h"
#include "report/reportrender.h"
#include "support/bulkload.h"
#include "support/demodata.h"
#include "support/installation.h"
#include "testenv.h"

namespace {
// The demo data for February 2024 (and the twelve months before), made once per run.
QString demoDataFile() {
    static QTemporaryDir dir;
    static QString file;
    if (file.isEmpty()) {
        const InstallPaths paths(dir.path());
        QDir().mkpath(paths.dat);
        TestDatabase empty(Backend::Sqlite);
        QFile::copy(empty.file(), paths.businessDb());
        generateBusinessData(paths.businessDb(), DataSize::demo(), QDate(2024, 1, 15));
        file = paths.businessDb();
    }
    return file;
}

QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
}

QString num(double v) {
    return QString::number(v, 'f', 2);
}

// What a report gives, as lines: page count and orientation, the CSV, then per page the hash of its
// texts in drawing order and the hash of every item with its place, font and colour.
QStringList describe(const ReportDocument& d, const RowBuffer& rows) {
    static const QRegularExpression printTime(
        QStringLiteral("^列印時間: \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    QStringList out;
    out << QString("pages %1 %2")
               .arg(d.pageCount())
               .arg(d.orientation() == Orientation::Landscape ? "landscape" : "portrait");
    out << QString("csv rows %1 columns %2 hash %3")
               .arg(rows.rows())
               .arg(rows.columns())
               .arg(hex(rows.toCsv()));
    for (int p = 1; p <= d.pageCount(); ++p) {
        QByteArray texts, items;
        int count = 0;
        for (const PageItem& it : d.page(p).items) {
            ++count;
            QString line = QString::number(int(it.kind));
            if (it.kind == PageItem::Text) {
                const FontSpec& f = d.fonts().at(it.font);
                if (printTime.match(it.text).hasMatch()) {
                    // The clock: only where its right edge and line are.
                    line += " time " + num(it.rect.right()) + " " + num(it.rect.top());
                    texts += "time\n";
                    items += line.toUtf8() + '\n';
                    continue;
                }
                line += " " + f.family + " " + num(f.points) + (f.bold ? " b" : "") +
                        (it.clip ? " clip" : "") + " " + it.text;
                texts += it.text.toUtf8() + '\n';
            } else if (it.kind == PageItem::Fill) {
                line += " " + QString::number(it.color, 16);
            }
            line += QString(" %1 %2 %3 %4")
                        .arg(num(it.rect.x()), num(it.rect.y()), num(it.rect.width()), num(it.rect.height()));
            items += line.toUtf8() + '\n';
        }
        out << QString("page %1 items %2 texts %3 all %4").arg(p).arg(count).arg(hex(texts), hex(items));
    }
    return out;
}

struct Case {
    const char* name;
    const char* letter;
    std::function<void(CriteriaFields&)> criteria;
};

CriteriaFields february() {
    CriteriaFields c;
    c.poDateB = "2024/02/01";
    c.poDateE = "2024/02/29";
    return c;
}

// A grid of report A: item columns, `suppliers` price columns and the winner; every seventh row hidden.
GridSnapshot demoGrid(int suppliers, int rows) {
    GridSnapshot g;
    g.heads << "代號"
            << "物料名稱"
            << "單位"
            << "規格";
    g.widthTwips = {900, 1800, 600, 1500};
    for (int s = 0; s < suppliers; ++s) {
        g.heads << QString("廠商%1").arg(s + 1);
        g.widthTwips.push_back(900);
    }
    g.heads << "決標廠商";
    g.widthTwips.push_back(1000);
    for (int r = 0; r < rows; ++r) {
        QStringList cells{QString("A%1").arg(r + 1, 5, 10, QChar('0')),
                          r % 5 == 0 ? QString("不鏽鋼六角螺栓附平華司與彈簧華司 第%1型").arg(r) : "六角螺帽",
                          "個", r % 3 == 0 ? "M8x30 鍍鋅 8.8級 加長型 special" : "M6"};
        for (int s = 0; s < suppliers; ++s)
            cells << ((r + s) % 4 == 0 ? QString() : QString::number(10 + r % 7 + s * 0.25));
        cells << QString("廠商%1").arg(r % suppliers + 1);
        g.rows.push_back(cells);
        g.rowHidden.push_back(r % 7 == 6);
    }
    return g;
}

// One file for both databases: they print the same.
QString goldenFile(Backend) {
    return QStringLiteral(SPC_SOURCE_DIR "/tests/compare/golden/reports.txt");
}

// The golden file as sections "[name]" followed by their lines.
QMap<QString, QStringList> readGolden(const QString& file) {
    QMap<QString, QStringList> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QString section;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('[') && line.endsWith(']'))
            section = line.mid(1, line.size() - 2);
        else
            out[section] << line;
    }
    return out;
}
}  // namespace

class ReportsGoldenTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        copyBusinessData(demoDataFile(), t->conn());
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
    }
    void TearDown() override { msgbox::setHandler({}); }

    std::unique_ptr<TestContext> t;
};

TEST_P(ReportsGoldenTest, ReportsGiveTheSamePagesTextsAndCsvAsBefore) {
    const std::vector<Case> cases = {
        {"A-portrait", "A", [](CriteriaFields& c) { c.includeWinner = true; }},
        {"A-landscape", "A", [](CriteriaFields& c) { c.deptNo = "P11"; }},
        {"B-every-winner", "B", [](CriteriaFields&) {}},
        {"B-suppliers-dept", "B",
         [](CriteriaFields& c) {
             c.suppNo = {"V0003", "", "V0001", "", ""};
             c.suppName = {"新亞", "", "永豐", "", ""};
             c.deptNo = "S1";
             c.deptName = "倉庫";
         }},
        {"C-class", "C", [](CriteriaFields& c) { c.lType = "五金零件"; }},
        {"C-items", "C",
         [](CriteriaFields& c) {
             c.stkNoB = "A00001";
             c.stkNoE = "C00010";
         }},
        {"D-half-year", "D",
         [](CriteriaFields& c) {
             c.poDateB = "2023/09/01";
             c.suppNo[0] = "V0001";
         }},
        {"E-supplier", "E", [](CriteriaFields& c) { c.suppNo[0] = "V0002"; }},
        {"F-month", "F", [](CriteriaFields&) {}},
        {"F-year", "F", [](CriteriaFields& c) { c.poDateB = "2023/02/01"; }},
    };
    const bool update = qEnvironmentVariableIsSet("SPC_GOLDEN_UPDATE");
    const QMap<QString, QStringList> golden = readGolden(goldenFile(GetParam()));
    if (!update) {
        ASSERT_FALSE(golden.isEmpty()) << "no golden file " << goldenFile(GetParam()).toStdString();
    }
    QString written;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CriteriaFields c = february();
        k.criteria(c);
        // The value, made without a window, on the paper the preview would use.
        Report report;
        report.setPaperSize(defaultPaperTwips());
        const GridSnapshot grid = demoGrid(QString(k.name) == "A-landscape" ? 9 : 3, 260);
        const ReportOutcome r = reports::print(k.letter, t->ctx, parseCriteria(t->ctx, c), grid, report);
        ASSERT_TRUE(r.built);
        ReportDocument doc;
        writeDocument(report, doc);
        const QStringList got = describe(doc, csvRows(report));
        // The preview following the report as it is made shows and saves the same.
        {
            Report followed;
            frmPrintSign frm(t->ctx);
            frm.view(followed);
            ASSERT_TRUE(reports::print(k.letter, t->ctx, parseCriteria(t->ctx, c), grid, followed).built);
            EXPECT_EQ(describe(frm.document(), csvRows(followed)), got);
        }
        // The spreadsheet and the CSV beside it, for the read-back.
        const QString base =
            QStringLiteral(SPC_XLSX_DIR "/") + (GetParam() == Backend::Pg ? "pg-" : "sqlite-") + k.name;
        QDir().mkpath(QStringLiteral(SPC_XLSX_DIR));
        writeCsv(report, base + ".csv");
        writeXlsx(report, base + ".xlsx");
        QFile xlsx(base + ".xlsx");
        ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
        EXPECT_EQ(xlsx.read(2), QByteArray("PK"));
        written += QString("[%1]\n").arg(k.name) + got.join('\n') + "\n";
        if (update) continue;
        const QStringList want = golden.value(k.name);
        ASSERT_EQ(got.size(), want.size())
            << "pages or lines differ: " << got.first().toStdString() << " / " << want.value(0).toStdString();
        for (int i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]);
    }
    if (update) {
        QFile f(goldenFile(GetParam()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        f.write(written.toUtf8());
    }
}

SPC_INSTANTIATE_BACKENDS(ReportsGoldenTest);
