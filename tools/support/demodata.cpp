/*
 * Fills a SQLite business database with repeatable sample data: code tables, items, suppliers,
 * departments, a report header, and quotations for next month's period plus a number of earlier
 * months. generateBusinessData drops the indexes of SUPP_PO and turns off the journal. Inside one
 * transaction it runs Generator::masters and then Generator::period, once for the current month
 * and once for each history month. It then rebuilds the indexes from their saved SQL and runs
 * ANALYZE. masters must come first, because it fills the item class and base price tables that
 * period and itemNo read. The generator is seeded with a fixed value, so rows depend only on the
 * size and on `today`, which sets the dates.
 */
#include "support/demodata.h"

#include <sqlite3.h>
#include <QStringList>
#include <cmath>
#include <random>
#include <vector>

#include "platform/apperror.h"

// The values are, in order: items, classes, suppliers, periodRows, historyRows, historyMonths and
// twoWarehouses. For the demo that is 200 items in 8 classes, 12 suppliers, 1,200 current and
// 3,600 history quotations.
DataSize DataSize::demo() {
    return {200, 8, 12, 1200, 3600, 12, true};
}
DataSize DataSize::large() {
    return {50000, 25, 400, 200000, 800000, 12, false};
}
DataSize DataSize::medium() {
    return {5000, 25, 40, 20000, 80000, 12, false};
}

// The name is matched without case and without surrounding spaces, so " m " selects medium. `out`
// is left untouched when false is returned.
bool DataSize::fromName(const QString& name, DataSize* out) {
    const QString n = name.trimmed().toUpper();
    if (n == "S")
        *out = demo();
    else if (n == "M")
        *out = medium();
    else if (n == "L")
        *out = large();
    else
        return false;
    return true;
}

// addMonths clamps the day to the end of the shorter month, for example the 31st becomes the 28th
// or 29th of the next month. Setting the day to 1 then always gives the first day of the following
// month.
QDate nextMonthBegin(const QDate& today) {
    const QDate d = today.addMonths(1);
    return QDate(d.year(), d.month(), 1);
}
// Going one month past the first day and back one day gives the last day whatever the month's
// length, for example the 1st of a 29-day month gives the 29th.
QDate nextMonthEnd(const QDate& today) {
    return nextMonthBegin(today).addMonths(1).addDays(-1);
}

namespace {

// Items of a class get a random base price in the range [low, high). The n-th entry of `names`
// goes with the n-th entry of `specs`.
struct ItemClass {
    const char* dscp;
    const char* unit;
    double low, high;
    const char* names;  // "|"-separated
    const char* specs;  // one per name, in the same order
};

// Item classes in the order they are used; the demo takes the first eight.
const ItemClass kClasses[] = {
    {"五金零件", "個", 2, 60, "六角螺栓|內六角螺絲|六角螺帽|平華司|彈簧華司|拉釘",
     "M8x30 鍍鋅 8.8級|M6x20 不鏽鋼304|M10 鍍鋅|M8 平墊 鍍鋅|M6 不鏽鋼|4.0x10mm 鋁製"},
    {"電子元件", "個", 0.5, 90, "碳膜電阻|電解電容|整流二極體|功率電晶體|穩壓IC|繼電器",
     "1/4W 10KΩ 誤差1%|25V 470uF 105°C|1N4007 1A|TO-220 NPN|LM7805 5V 1A|DC24V 4腳"},
    {"包裝材料", "箱", 15, 400, "瓦楞紙箱|氣泡布|封箱膠帶|PP打包帶|珍珠棉|木棧板",
     "雙層 AB浪 60x40x30cm|寬120cm 長100m|寬48mm 透明|寬15mm 白色|厚10mm 白色|1200x1000mm 四面進叉"},
    {"化學原料", "公斤", 20, 600, "異丙醇|丙酮|氫氧化鈉|稀硫酸|工業酒精|環氧樹脂",
     "工業級 99% 20公升|試藥級 500ml|片鹼 99% 25公斤|濃度98% 20公斤桶|95% 20公升|E-51 20公斤"},
    {"辦公用品", "個", 5, 250, "原子筆|A4影印紙|L型資料夾|釘書機|便利貼|白板筆",
     "0.5mm 藍色 12支/盒|70磅 500張/包|A4 透明 12入|10號針 黑色|76x76mm 黃色|黑色 可換芯"},
    {"清潔用品", "瓶", 20, 350, "中性清潔劑|超細纖維抹布|平板拖把|大型垃圾袋|抗菌洗手乳|工業除油劑",
     "4公升 補充瓶|40x40cm 10入|45cm 附拖布|90x110cm 黑色 50入|500ml 按壓瓶|18公升 桶裝"},
    {"機械配件", "個", 80, 3500, "深溝滾珠軸承|三角皮帶|正齒輪|梅花聯軸器|TC油封|傳動鏈條",
     "6204ZZ|B型 B-42|模數2 齒數30|內徑25mm 鋁合金|TC 35x52x7|RS40 單排 10呎"},
    {"電線電纜", "米", 8, 260, "PVC電線|控制電纜|同軸電纜|Cat6網路線|耐熱矽膠線|接地線",
     "2.0mm² 紅色|7芯 1.25mm²|RG-6 75Ω|4對 UTP 灰色|1.0mm² 耐溫200°C|5.5mm² 綠黃色"},
    {"塑膠原料", "公斤", 35, 160, "PP塑膠粒|PE塑膠粒|ABS塑膠粒|PC塑膠粒|PVC粉|尼龍66塑膠粒",
     "射出級 本色 25公斤/包|押出級 黑色|耐衝擊 白色|透明 光學級|硬質 K值66|玻纖30% 黑色"},
    {"鋼材", "公斤", 25, 120, "冷軋鋼板|熱軋鋼板|不鏽鋼板|等邊角鐵|圓鋼|無縫鋼管",
     "SPCC 厚1.2mm 4x8尺|SS400 厚3.0mm|SUS304 2B 厚1.0mm|50x50x5mm 6米|S45C 直徑30mm|STKM 外徑42mm"},
    {"鋁材", "公斤", 90, 260, "鋁板|鋁擠型|鋁棒|鋁管|鋁箔|鋁角材",
     "6061-T6 厚5mm|6063 40x40mm|6061 直徑20mm|外徑25 厚2mm|厚0.1mm 寬300mm|30x30x3mm 6米"},
    {"油品", "公升", 60, 450, "液壓油|齒輪油|水溶性切削油|鋰基潤滑脂|防鏽油|引擎機油",
     "ISO VG46 20公升|ISO VG220 20公升|5% 稀釋用 18公升|NLGI 2號 16公斤|薄膜型 20公升|SAE 10W-40 4公升"},
    {"手工具", "支", 60, 1800, "活動扳手|十字起子|尖嘴鉗|充電電鑽|砂輪片|不鏽鋼直尺",
     "10吋 鉻釩鋼|PH2 x 150mm|6吋 絕緣柄|18V 雙電池|4吋 105mm 25片|30cm 雙面刻度"},
    {"安全防護用品", "雙", 15, 1200, "工程安全帽|耐切割手套|防護眼鏡|鋼頭安全鞋|隔音耳塞|活性碳口罩",
     "ABS 黃色 附頤帶|5級 L號|防霧 透明|26號 防滑鋼頭|泡棉 200副/盒|四層 50入"},
    {"氣動元件", "個", 90, 4200, "標準氣壓缸|五口二位電磁閥|調壓過濾器|快速接頭|PU氣管|消音器",
     "缸徑40 行程100|DC24V 1/4\" 雙線圈|1/4\" 附錶|8mm 直通 10入|8mm 藍色 100米|1/4\" 銅燒結"},
    {"電氣開關", "個", 45, 3800, "無熔絲開關|電磁開關|按鈕開關|近接開關|極限開關|漏電斷路器",
     "3P 50A 25kA|AC220V 20A|22mm 綠色 1a1b|M18 PNP 常開|滾輪式 1a1b|2P 30A 30mA"},
    {"照明器材", "組", 80, 2600, "LED燈管|LED投光燈|LED崁燈|緊急照明燈|T8燈座|燈具安定器",
     "T8 4呎 18W 白光|50W IP66|15cm 12W 黃光|LED 90分鐘|T8 雙管|電子式 2x36W"},
    {"水電材料", "個", 12, 900, "PVC水管|不鏽鋼球閥|PVC彎頭|PVC三通|止水閥|水錶",
     "4分 B管 4米|1吋 內牙 不鏽鋼|6分 90度|3/4\" PVC|1/2\" 銅製|4分 機械式"},
    {"橡膠製品", "個", 3, 1500, "NBR O型環|橡膠墊片|防震墊|輸送帶|耐油橡膠管|緩衝塊",
     "內徑20 線徑2.4|厚3mm 300x300mm|M10 50x50mm|寬500mm 厚5mm|內徑12mm 10米|60x40mm 黑色"},
    {"紙類", "令", 90, 1400, "牛皮紙|白報紙|銅版紙|再生影印紙|貼紙標籤|離型紙",
     "80磅 全開 500張|52磅 對開|150磅 菊全|A4 70磅 500張|A4 21格 100張|60g 單面矽"},
    {"膠黏劑", "瓶", 25, 650, "瞬間膠|AB膠|熱熔膠條|中性矽利康|白膠|強力膠",
     "20g 快乾|50ml 5分鐘硬化|11mm x 30cm 1公斤|300ml 白色|1公斤 木工用|3公斤 罐裝"},
    {"塗料", "桶", 180, 3200, "紅丹防鏽漆|水泥漆|環氧樹脂地坪漆|烤漆|香蕉水|環氧底漆",
     "1加侖 紅色|5加侖 白色|4公升 綠色|1加侖 黑色|1加侖|4公升 灰色"},
    {"電腦周邊", "個", 120, 4800, "光學滑鼠|有線鍵盤|隨身碟|雷射碳粉匣|噴墨墨水匣|網路交換器",
     "USB 1600dpi 黑色|USB 中文注音|64GB USB3.0|黑色 2,500頁|彩色 三色|8埠 Gigabit"},
    {"食品原料", "公斤", 18, 220, "細砂糖|高筋麵粉|大豆沙拉油|全脂奶粉|玉米澱粉|精鹽",
     "25公斤/袋|22公斤/袋 一等|18公升/桶|25公斤/袋 紐西蘭|25公斤/袋|1公斤/包"},
    {"實驗耗材", "盒", 60, 1600, "玻璃燒杯|玻璃試管|塑膠滴管|定性濾紙|丁腈手套|塑膠培養皿",
     "500ml 10入|16x150mm 100入|3ml 500入|直徑110mm 100張|M號 無粉 100入|90mm 20入"},
};
// The table holds 25 classes. The medium and large sizes use all of them; Generator clamps any
// other count to 1..25.
constexpr int kClassCount = int(sizeof(kClasses) / sizeof(kClasses[0]));

// Supplier short names cycle through these 40 prefixes. The industry word and the company form are
// picked with `% 10` and `% 4`, which match the sizes of the next two tables.
const char* const kSupplierPrefix[] = {"永豐", "大同", "新亞", "台興", "正隆", "宏達", "聯合", "富強",
                                       "金鼎", "長榮", "中興", "建華", "國華", "華新", "三益", "東昇",
                                       "信義", "祥和", "興業", "明泰", "順發", "大成", "全友", "弘大",
                                       "台光", "利達", "盛和", "嘉新", "合豐", "德昌", "億昌", "志成",
                                       "昇陽", "恆毅", "冠軍", "福懋", "源興", "達信", "南和", "鴻記"};
const char* const kIndustry[] = {"五金", "電子", "包裝", "化工", "文具",
                                 "實業", "機械", "電線", "塑膠", "鋼鐵"};
const char* const kCompanyForm[] = {"股份有限公司", "有限公司", "企業社", "實業有限公司"};
// Four of the ten remarks are empty, so a uniform pick from 0 to 9 leaves about 40% of quotations
// without a remark.
const char* const kRemarks[] = {"",    "", "", "", "含運費", "未稅", "月結60天", "交期7天", "最低訂購量10",
                                "含稅"};

// `stock` is the warehouse number written into Corp.StockNo for the department.
struct Dept {
    const char* code;
    const char* name;
    const char* stock;
};
const Dept kDemoDepts[] = {{"P11", "生產一課", "1"},
                           {"P12", "生產二課", "1"},
                           {"Q13", "品管課", "1"},
                           {"A21", "總務課", "2"},
                           {"R22", "研發部", "2"}};
const Dept kOneWarehouseDepts[] = {
    {"P11", "生產一課", "1"}, {"P12", "生產二課", "1"}, {"Q13", "品管課", "1"}};

QStringList split(const char* s) {
    return QString::fromUtf8(s).split('|');
}

// A thin layer over one SQLite statement with positional text/number binding.
class Stmt {
  public:
    // A failed prepare throws at once, with SQLite's error code and message.
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) fail();
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt& text(int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, because `b` is destroyed when this method
        // returns.
        sqlite3_bind_text(s_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& number(int i, double v) {
        sqlite3_bind_double(s_, i, v);
        return *this;
    }
    Stmt& null(int i) {
        sqlite3_bind_null(s_, i);
        return *this;
    }
    void run() {
        // Every statement run here is an insert, so anything other than SQLITE_DONE is a failure.
        // The reset lets the same prepared statement be bound and run again; SQLite keeps the
        // earlier bindings until they are replaced.
        if (sqlite3_step(s_) != SQLITE_DONE) fail();
        sqlite3_reset(s_);
    }

  private:
    [[noreturn]] void fail() { throw AppError(sqlite3_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_))); }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

class Sqlite {
  public:
    explicit Sqlite(const QString& file) {
        // The file is opened without SQLITE_OPEN_CREATE, so it must already exist. SQLite may
        // still give a handle on failure, and that handle is closed before throwing.
        if (sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_close(db_);
            throw AppError(errnum::FileAccess, file + ": " + msg);
        }
    }
    ~Sqlite() { sqlite3_close(db_); }
    void exec(const QString& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : "");
            sqlite3_free(err);
            // The statement text is added in brackets to the error message, so a failing DDL shows
            // which statement it was.
            throw AppError(errnum::ProviderError, msg + " [" + sql + "]");
        }
    }
    // (name, sql) of the indexes of a table.
    std::vector<std::pair<QString, QString>> indexes(const char* table) {
        std::vector<std::pair<QString, QString>> out;
        sqlite3_stmt* s = nullptr;
        // `sql is not null` leaves out the automatic indexes of UNIQUE and PRIMARY KEY
        // constraints. SQLite cannot drop those, and they have no SQL to recreate them from.
        sqlite3_prepare_v2(
            db_,
            "select name, sql from sqlite_master where type = 'index' and tbl_name = ? and sql is not null",
            -1, &s, nullptr);
        sqlite3_bind_text(s, 1, table, -1, SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                             QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
        sqlite3_finalize(s);
        return out;
    }
    sqlite3* handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

QString stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}
// Period dates are stored as text at midnight, in the same form as `stamp`.
QString day(const QDate& d) {
    return d.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 00:00:00");
}

class Generator {
  public:
    // The fixed seed makes every run with the same size produce the same rows.
    Generator(sqlite3* db, const DataSize& size) : db_(db), size_(size), rng_(31) {
        classes_ = qBound(1, size.classes, kClassCount);
        suppliers_ = qMax(1, size.suppliers);
        // Each class draws its quotations from a pool of suppliers. For the demo, 12 suppliers
        // over 8 classes gives 12/8 = 1, raised to 8, so the pool is 8 and the chunk is 5. For the
        // large size, 400/25 = 16 gives a pool of 16.
        pool_ = qMin(suppliers_, qMax(8, suppliers_ / classes_));
        chunk_ = qMin(5, pool_);
        if (size.twoWarehouses) {
            // The codes S1 and S2 take ten of the fifteen slots and the five departments one each,
            // so most quotations go to S1 or S2. In the one-warehouse list S1 takes three of the
            // six slots.
            depts_ = {"S1", "S2", "S1",  "S2",  "P11", "S1", "S2", "P12",
                      "S1", "S2", "Q13", "A21", "S1",  "S2", "R22"};
        } else {
            depts_ = {"S1", "P11", "S1", "P12", "S1", "Q13"};
        }
    }

    void masters() {
        Stmt code(db_, "insert into xxCODE (CodeType, Code, Dscp) values ('LTYPE', ?, ?)");
        // Class codes are L01, L02 and so on, padded to two digits.
        for (int c = 0; c < classes_; ++c)
            code.text(1, QString("L%1").arg(c + 1, 2, 10, QChar('0')))
                .text(2, QString::fromUtf8(kClasses[c].dscp))
                .run();
        // The reasons for an award that is not the lowest price.
        const char* const reasons[][2] = {
            {"01", "交期"}, {"02", "品質"}, {"03", "付款條件"}, {"04", "原供應商/相容性"}, {"99", "其他"}};
        Stmt reason(db_, "insert into xxCODE (CodeType, Code, Dscp) values ('AWDRSN', ?, ?)");
        for (const auto& r : reasons) reason.text(1, r[0]).text(2, QString::fromUtf8(r[1])).run();

        Stmt stk(
            db_,
            "insert into STK (STKNo, STKName, STKDscp, Unit, LTYPE, STKNo_S, buyprice, MinBuy, InTax, DUnit) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, 'Y', ?)");
        const int items = qMax(1, size_.items);
        itemClass_.resize(items);
        basePrice_.resize(items);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < items; ++i) {
            // The items are split evenly across the classes, and `first` is the lowest index of
            // class c, computed as ceil(c*items/classes). For the demo, item 30 has c = 30*8/200 =
            // 1, first = 25 and n = 5. The products are computed in 64 bits.
            const int c = int(qint64(i) * classes_ / items);
            const int first = int((qint64(c) * items + classes_ - 1) / classes_);
            const int n = i - first;
            const ItemClass& k = kClasses[c];
            const QStringList names = split(k.names), specs = split(k.specs);
            // The specification belongs to the item name; further items of the same name are variants.
            static const char* const variants[] = {"", " 國產", " 進口", " 經濟型", " 加強型", " 大包裝"};
            // Each class has six names, so every further round of six items in a class moves to
            // the next variant suffix. From the 37th item of a class on (variant 6 and above), a
            // model tag is added: the class letter and variant/6 padded to three digits. For
            // example, n = 40 in class 0 gives tag A001.
            const int variant = n / int(names.size());
            QString spec = specs[n % names.size()] + QString::fromUtf8(variants[variant % 6]);
            if (variant >= 6)
                spec +=
                    QString::fromUtf8(" 型號%1%2").arg(QChar('A' + c)).arg(variant / 6, 3, 10, QChar('0'));
            // The price is uniform within the class range, rounded to cents.
            const double price = std::round((k.low + (k.high - k.low) * unit(rng_)) * 100) / 100;
            itemClass_[i] = c;
            basePrice_[i] = price;
            // LTYPE receives the class description, not its L code. MinBuy is 10 for every third
            // item of a class and 1 for the others.
            stk.text(1, itemNo(i))
                .text(2, names[n % names.size()])
                .text(3, spec)
                .text(4, QString::fromUtf8(k.unit))
                .text(5, QString::fromUtf8(k.dscp))
                .text(6, QString("X%1").arg(i + 1, 6, 10, QChar('0')))
                .number(7, price)
                .number(8, (n % 3 == 0) ? 10 : 1)
                .text(9, QString::fromUtf8(k.unit))
                .run();
        }

        Stmt supp(db_, "insert into Supp (SuppNo, SuppSName, SuppName, taxrate) values (?, ?, ?, 0.05)");
        const int prefixes = int(sizeof(kSupplierPrefix) / sizeof(kSupplierPrefix[0]));
        for (int s = 0; s < suppliers_; ++s) {
            // Industry follows the class the supplier mainly serves.
            const int mainClass = int(qint64(s) * classes_ / suppliers_);
            const QString shortName = QString::fromUtf8(kSupplierPrefix[s % prefixes]) +
                                      QString::fromUtf8(kIndustry[(mainClass + s / prefixes) % 10]);
            supp.text(1, suppNo(s))
                .text(2, shortName)
                .text(3, shortName + QString::fromUtf8(kCompanyForm[s % 4]))
                .run();
        }

        Stmt corp(db_, "insert into Corp (CompNo, CompSName, StockNo) values (?, ?, ?)");
        // The company row VX has no warehouse. The department rows that follow carry their
        // warehouse number.
        corp.text(1, "VX").text(2, QString::fromUtf8("威克斯實業股份有限公司")).null(3).run();
        if (size_.twoWarehouses) {
            for (const Dept& d : kDemoDepts)
                corp.text(1, d.code).text(2, QString::fromUtf8(d.name)).text(3, d.stock).run();
        } else {
            for (const Dept& d : kOneWarehouseDepts)
                corp.text(1, d.code).text(2, QString::fromUtf8(d.name)).text(3, d.stock).run();
        }

        Stmt param(db_, "insert into xxPARAM (ParamID, ParamValue) values (?, ?)");
        param.text(1, "ReportHeader").text(2, QString::fromUtf8("威克斯實業股份有限公司 採購部")).run();
    }

    // Quotations of one validity period (the month starting at `begin`); `current` leaves most undecided.
    void period(const QDate& begin, int rows, int index, bool current) {
        if (rows <= 0) return;
        Stmt po(db_,
                "insert into SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, "
                "BestBuy, POFlag, "
                "Remark, USERID, FileDate, UpdDate) values (?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?)");
        const QString b = day(begin), e = day(begin.addMonths(1).addDays(-1));
        const QString yymm = begin.toString(QStringLiteral("yyMM"));
        const int items = int(itemClass_.size());
        // Each item gets `base` quotations, and `extra` items get one more. Rotating the index by
        // 7919 per period changes which items get the extra one. For example, 3,600 history rows
        // over 12 months gives 300 a month for 200 items: base 1, extra 100. For index 1, rotated
        // = (i+119)%200, so items 81 to 180 get two quotations.
        const int base = rows / items, extra = rows % items;
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<int> daysBefore(1, 27), hour(8, 17), minute(0, 59), remark(0, 9);
        // A month further back is a little cheaper.
        const double drift = 1.0 - 0.006 * index;
        for (int i = 0; i < items; ++i) {
            const int rotated = int((qint64(i) + qint64(index) * 7919) % items);
            int quotes = base + (rotated < extra ? 1 : 0);
            const int c = itemClass_[i];
            // The class's pool starts at the class's share of the supplier list. A random offset
            // inside the pool varies which suppliers quote for each item.
            const int poolStart = int(qint64(c) * suppliers_ / classes_);
            const int offset = int(rng_() % pool_);
            // An item's quotations are cut into chunks of at most chunk_. Each chunk gets one
            // department and is decided as one group.
            for (int t = 0; quotes > 0; ++t) {
                const int n = qMin(quotes, chunk_);
                quotes -= n;
                const QString dept = depts_[(i + t + index) % depts_.size()];
                // History periods are always decided. In the current period only every third item
                // is, so most stay open.
                const bool decide = !current || (i % 3 == 0);
                int cheapest = -1;
                double best = 0;
                std::vector<double> prices(n);
                for (int u = 0; u < n; ++u) {
                    const double f = 0.85 + 0.3 * unit(rng_);
                    prices[u] = std::round(basePrice_[i] * f * drift * 100) / 100;
                    // The strict comparison keeps the first of equal lowest prices as the
                    // cheapest.
                    if (cheapest < 0 || prices[u] < best) cheapest = u, best = prices[u];
                }
                for (int u = 0; u < n; ++u) {
                    // Within one chunk, n is at most chunk_, which is at most pool_, which is at
                    // most suppliers_. So the suppliers of a chunk are all different. Later chunks
                    // of the same item may reuse suppliers.
                    const int s = (poolStart + (offset + t * chunk_ + u) % pool_) % suppliers_;
                    const QDateTime made(begin.addDays(-daysBefore(rng_)),
                                         QTime(hour(rng_), minute(rng_), 0));
                    // PONo joins the period's yyMM, the supplier number padded to four digits and
                    // the department code. Only the chunk's cheapest price gets BestBuy Y, and
                    // only when the chunk is decided. FileDate and UpdDate both get the creation
                    // time, which falls 1 to 27 days before the period, between hours 8 and 17.
                    po.text(1, QString("Q%1%2%3").arg(yymm).arg(s + 1, 4, 10, QChar('0')).arg(dept))
                        .text(2, b)
                        .text(3, e)
                        .text(4, suppNo(s))
                        .text(5, itemNo(i))
                        .text(6, dept)
                        .number(7, prices[u])
                        .number(8, (u % 3 + 1) * 10)
                        .text(9, decide && u == cheapest ? "Y" : "")
                        .text(10, QString::fromUtf8(kRemarks[remark(rng_)]))
                        .text(11, "U01")
                        .text(12, stamp(made))
                        .text(13, stamp(made))
                        .run();
                }
            }
        }
    }

    QString itemNo(int i) const {
        const int items = int(itemClass_.size());
        const int c = itemClass_[i];
        const int first = int((qint64(c) * items + classes_ - 1) / classes_);
        // The item number is the class letter plus the position within the class plus 1, padded to
        // five digits; demo item 30 becomes B00006.
        return QString("%1%2").arg(QChar('A' + c)).arg(i - first + 1, 5, 10, QChar('0'));
    }
    // Supplier s becomes V plus s+1 padded to four digits, so supplier 0 is V0001.
    static QString suppNo(int s) { return QString("V%1").arg(s + 1, 4, 10, QChar('0')); }

  private:
    sqlite3* db_;
    DataSize size_;
    std::mt19937 rng_;
    int classes_ = 1, suppliers_ = 1, pool_ = 1, chunk_ = 1;
    QStringList depts_;
    std::vector<int> itemClass_;
    std::vector<double> basePrice_;
};

}  // namespace

void generateBusinessData(const QString& sqliteFile, const DataSize& size, const QDate& today) {
    Sqlite db(sqliteFile);
    // Without a journal or syncing the load runs faster, but the transaction gives no protection
    // against a crash part way through.
    db.exec("PRAGMA journal_mode=OFF");
    db.exec("PRAGMA synchronous=OFF");
    // Indexes are built once after the load, which is much faster than keeping them up to date.
    const auto indexes = db.indexes("SUPP_PO");
    for (const auto& ix : indexes) db.exec("DROP INDEX " + ix.first);
    db.exec("BEGIN");
    Generator gen(db.handle(), size);
    gen.masters();
    const QDate begin = nextMonthBegin(today);
    gen.period(begin, size.periodRows, 0, true);
    const int months = qMax(1, size.historyMonths);
    for (int m = 1; m <= months; ++m) {
        // The first historyRows % months months get one row more. For example, 800,000 over 12
        // months is 66,666 with 8 left over, so months 1 to 8 get 66,667.
        const int rows = size.historyRows / months + (m <= size.historyRows % months ? 1 : 0);
        gen.period(begin.addMonths(-m), rows, m, false);
    }
    db.exec("COMMIT");
    for (const auto& ix : indexes) db.exec(ix.second);
    db.exec("ANALYZE");
}
