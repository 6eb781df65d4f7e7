/*
 * Turns a file's bytes into a SheetTable of text rows, throwing FileRefused with a message for the
 * user when the file cannot be read within the ReadLimits. readFile reads at most one byte past
 * the size limit and passes the bytes to readBytes, which chooses by the leading bytes: a zip
 * package goes to readXlsx, an OLE file is refused, and anything else not named as a workbook goes
 * to readCsv. readXlsx opens the package through Package, which counts unpacked bytes across all
 * its parts. It parses each part with Xml, reads only the first sheet and resolves workbook names
 * against that sheet.
 */
#include "quotes/sheetreader.h"

#include <iconv.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cerrno>
#include <memory>

namespace quotes {
namespace {

[[noreturn]] void refuse(const QString& why) {
    throw FileRefused(why);
}

QString tooLongText(int chars) {
    return QStringLiteral("檔案中有超過 %1 字的儲存格,不予匯入").arg(chars);
}

QString tooManyRowsText(int rows) {
    return QStringLiteral("檔案超過 %1 列,不予匯入").arg(rows);
}

// Strict UTF-8, without a byte-order mark (dropped first when there is one); false when the bytes
// are not UTF-8.
bool decodeUtf8(QByteArrayView bytes, QString& out) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = d.decode(bytes);
    return !d.hasError();
}

// Big5 as Windows writes it (code page 950), else plain Big5; false when neither takes the bytes.
bool decodeBig5(const QByteArray& bytes, QString& out) {
    // Each decoder gets the whole input in turn. A name iconv does not know is skipped, and a
    // conversion that fails or leaves bytes unread moves on to the next. The output must then pass
    // as UTF-8 before it is accepted.
    for (const char* name : {"CP950", "BIG5-HKSCS", "BIG5"}) {
        iconv_t cd = iconv_open("UTF-8", name);
        if (cd == iconv_t(-1)) continue;
        QByteArray in = bytes;
        QByteArray result(in.size() * 2 + 16, Qt::Uninitialized);
        char* inPtr = in.data();
        size_t inLeft = size_t(in.size());
        char* outPtr = result.data();
        size_t outLeft = size_t(result.size());
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        iconv_close(cd);
        if (r == size_t(-1) || inLeft != 0) continue;
        result.truncate(result.size() - qsizetype(outLeft));
        if (decodeUtf8(result, out)) return true;
    }
    return false;
}

// A column from a cell reference's letters ("B12" -> 1); -1 when there are none.
int columnOf(QStringView ref) {
    // Letters count in base 26 with A=1: "AB3" gives 1*26+2 = 28, returned as 27. Dollar signs are
    // skipped, and more than three letters count as no column.
    int col = 0, letters = 0;
    for (const QChar c : ref) {
        if (c == '$') continue;
        if (c >= 'A' && c <= 'Z') {
            col = col * 26 + (c.unicode() - 'A' + 1);
            if (++letters > 3) return -1;
        } else {
            break;
        }
    }
    return letters ? col - 1 : -1;
}

// The row of a cell reference ("B12" -> 11); -1 when it has none.
int rowOf(QStringView ref) {
    // Letters and dollar signs are skipped and the rest must be a positive integer: "$B$12" gives
    // 11, while "B0" or "B" gives -1.
    qsizetype i = 0;
    while (i < ref.size() && (ref[i] == '$' || (ref[i] >= 'A' && ref[i] <= 'Z'))) ++i;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    return ok && r > 0 ? r - 1 : -1;
}

// The parts of a spreadsheet, each unpacked within the limits.
class Package {
  public:
    // Walks the central directory before anything is unpacked. An encrypted entry refuses at once,
    // and claimed sizes are summed so a package claiming more than limits.unpacked is refused
    // unread. has() answers from the names collected here.
    Package(const QByteArray& bytes, const ReadLimits& limits) : buffer_(), limits_(limits) {
        buffer_.setData(bytes);
        zip_ = std::make_unique<QuaZip>(&buffer_);
        if (!zip_->open(QuaZip::mdUnzip)) refuse(saveAsText());
        // What the directory says of each part, before anything is unpacked.
        qint64 claimed = 0;
        for (bool more = zip_->goToFirstFile(); more; more = zip_->goToNextFile()) {
            QuaZipFileInfo64 info;
            if (!zip_->getCurrentFileInfo(&info)) refuse(saveAsText());
            if (info.isEncrypted()) refuse(QStringLiteral("活頁簿有密碼保護,請取消密碼後另存為 .xlsx"));
            claimed += qint64(info.uncompressedSize);
            if (claimed > limits_.unpacked) refuse(bombText());
            names_ << info.name;
        }
    }

    bool has(const QString& name) const { return names_.contains(name); }

    // The part unpacked; refused when it unpacks to more than the limits allow, whatever its
    // directory entry claims.
    QByteArray part(const QString& name) {
        if (!zip_->setCurrentFile(name)) return {};
        QuaZipFileInfo64 info;
        if (!zip_->getCurrentFileInfo(&info)) refuse(saveAsText());
        QuaZipFile f(zip_.get());
        if (!f.open(QIODevice::ReadOnly)) refuse(saveAsText());
        QByteArray out;
        char buf[64 * 1024];
        for (;;) {
            const qint64 n = f.read(buf, sizeof buf);
            if (n < 0) refuse(QStringLiteral("檔案內容損毀,") + saveAsText());
            if (n == 0) break;
            out.append(buf, n);
            // total_ counts across every part taken from this package, so parts that each fit
            // still refuse once their sum passes the limit. The ratio test starts past 1 MiB of
            // output and divides by the compressed size, taken as at least 1 so an entry claiming
            // 0 cannot divide by zero.
            total_ += n;
            const qint64 packed = qMax<qint64>(1, qint64(info.compressedSize));
            if (total_ > limits_.unpacked || (out.size() > (1 << 20) && out.size() / packed > limits_.ratio))
                refuse(bombText());
        }
        if (f.getZipError() != 0) refuse(QStringLiteral("檔案內容損毀,") + saveAsText());
        return out;
    }

    static QString bombText() { return QStringLiteral("檔案解壓後過大(疑似壓縮炸彈),不予匯入"); }

  private:
    QBuffer buffer_;
    std::unique_ptr<QuaZip> zip_;
    ReadLimits limits_;
    QStringList names_;
    qint64 total_ = 0;
};

// A part's XML: UTF-8 only, no document type (and with it no entity of the file's own).
class Xml {
  public:
    explicit Xml(const QByteArray& bytes) {
        QString text;
        // The decoded text serves only as the strict UTF-8 check; the reader parses the original
        // bytes.
        if (!decodeUtf8(bytes, text)) refuse(QStringLiteral("檔案中有不是 UTF-8 的文字,不予匯入"));
        r_.addData(bytes);
    }
    // The next start element (its name), "" at the end; refuses what is not plain XML.
    bool next() {
        // A document type or entity reference refuses the file wherever it appears, so no entity
        // the file declares is expanded. Text, comments and other tokens are stepped over.
        for (;;) {
            const auto t = r_.readNext();
            if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
                refuse(QStringLiteral("檔案含有 DOCTYPE 或實體宣告,不予匯入"));
            if (r_.hasError()) refuse(QStringLiteral("檔案內容損毀(XML 錯誤),") + saveAsText());
            if (t == QXmlStreamReader::EndDocument) return false;
            if (t == QXmlStreamReader::StartElement || t == QXmlStreamReader::EndElement) return true;
        }
    }
    bool isStart(QLatin1StringView name) const { return r_.isStartElement() && r_.name() == name; }
    bool isEnd(QLatin1StringView name) const { return r_.isEndElement() && r_.name() == name; }
    QString attr(QLatin1StringView name) const { return r_.attributes().value(name).toString(); }
    // The text up to the end of the current element (its children's texts joined).
    QString text() {
        QString out;
        // Called just after a start element, so depth starts at 1. The loop ends at the matching
        // end and gathers the character data of the element and all its children.
        int depth = 1;
        while (depth > 0) {
            const auto t = r_.readNext();
            if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
                refuse(QStringLiteral("檔案含有 DOCTYPE 或實體宣告,不予匯入"));
            if (r_.hasError()) refuse(QStringLiteral("檔案內容損毀(XML 錯誤),") + saveAsText());
            if (t == QXmlStreamReader::StartElement) ++depth;
            if (t == QXmlStreamReader::EndElement) --depth;
            if (t == QXmlStreamReader::Characters) out += r_.text();
            if (t == QXmlStreamReader::EndDocument) break;
        }
        return out;
    }
    QStringView name() const { return r_.name(); }
    QXmlStreamReader& reader() { return r_; }

  private:
    QXmlStreamReader r_;
};

// The text of a shared or inline string: its runs' texts, without phonetic guides.
QString stringItem(Xml& x, QLatin1StringView end) {
    QString out;
    while (x.next()) {
        if (x.isEnd(end)) break;
        // A phonetic run is consumed whole so its text stays out of the string.
        if (x.isStart(QLatin1StringView("rPh"))) {
            x.text();
            continue;
        }
        if (x.isStart(QLatin1StringView("t"))) out += x.text();
    }
    return out;
}

// Excel writes characters XML cannot hold as _xHHHH_.
QString unescapeX(const QString& s) {
    // Each _xHHHH_ with four hex digits becomes that UTF-16 unit, so "a_x000D_b" gives a, a
    // carriage return and b. A sequence that is not hex is copied unchanged.
    if (!s.contains(QLatin1String("_x"))) return s;
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            bool ok = false;
            const uint code = s.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

QString resolvePart(const QString& target) {
    // A leading / means the package root; anything else is taken relative to xl, so
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    if (target.startsWith('/')) return target.mid(1);
    return QStringLiteral("xl/") + target;
}
}  // namespace

QString saveAsText() {
    return QStringLiteral("不是可讀取的試算表,請另存為 .xlsx 或 .csv");
}

SheetTable readXlsx(const QByteArray& bytes, const ReadLimits& limits) {
    Package pkg(bytes, limits);
    if (!pkg.has(QStringLiteral("xl/workbook.xml"))) refuse(saveAsText());

    // The workbook: its sheets (the first visible one is read) and defined names.
    struct Sheet {
        QString name, rid;
        bool hidden;
    };
    std::vector<Sheet> sheets;
    std::vector<std::pair<QString, QString>> definedNames;
    {
        Xml x(pkg.part(QStringLiteral("xl/workbook.xml")));
        while (x.next()) {
            if (x.isStart(QLatin1StringView("sheet"))) {
                const QString state = x.attr(QLatin1StringView("state"));
                QString rid;
                for (const QXmlStreamAttribute& a : x.reader().attributes())
                    if (a.name() == QLatin1String("id")) rid = a.value().toString();
                sheets.push_back(
                    {x.attr(QLatin1StringView("name")), rid, !state.isEmpty() && state != "visible"});
            } else if (x.isStart(QLatin1StringView("definedName"))) {
                const QString name = x.attr(QLatin1StringView("name"));
                definedNames.emplace_back(name, x.text());
            }
        }
    }
    if (sheets.empty()) refuse(saveAsText());
    // Any hidden sheet refuses the file, not only a hidden first one. The first listed sheet is
    // the one read, and its name matches the defined names below.
    for (const Sheet& s : sheets)
        if (s.hidden) refuse(QStringLiteral("活頁簿含有隱藏的工作表,請刪除或取消隱藏後再匯入"));
    const Sheet& first = sheets.front();

    QString sheetPart;
    {
        Xml x(pkg.part(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (x.next())
            if (x.isStart(QLatin1StringView("Relationship")) && x.attr(QLatin1StringView("Id")) == first.rid)
                sheetPart = resolvePart(x.attr(QLatin1StringView("Target")));
    }
    if (sheetPart.isEmpty() || !pkg.has(sheetPart)) refuse(saveAsText());

    QStringList shared;
    // Kept in document order because cells refer to them by index; each is held to the length
    // limit before any cell uses it.
    if (pkg.has(QStringLiteral("xl/sharedStrings.xml"))) {
        Xml x(pkg.part(QStringLiteral("xl/sharedStrings.xml")));
        while (x.next()) {
            if (!x.isStart(QLatin1StringView("si"))) continue;
            QString s = unescapeX(stringItem(x, QLatin1StringView("si")));
            if (s.size() > limits.cellChars) refuse(tooLongText(limits.cellChars));
            shared << s;
        }
    }

    SheetTable table;
    table.spreadsheet = true;
    {
        Xml x(pkg.part(sheetPart));
        int nextRow = 0;
        int row = -1, nextCol = 0;
        while (x.next()) {
            if (x.isStart(QLatin1StringView("mergeCell")))
                refuse(QStringLiteral("工作表含有合併儲存格,請取消合併後再匯入"));
            // Rows must rise: a row without r takes the next number. One at or past limits.rows,
            // or numbered below the previous row, refuses with the row-count message.
            if (x.isStart(QLatin1StringView("row"))) {
                const int r = x.attr(QLatin1StringView("r")).toInt();
                row = r > 0 ? r - 1 : nextRow;
                if (row >= limits.rows || row < nextRow) refuse(tooManyRowsText(limits.rows));
                nextRow = row + 1;
                nextCol = 0;
                continue;
            }
            if (!x.isStart(QLatin1StringView("c")) || row < 0) continue;
            const QString ref = x.attr(QLatin1StringView("r"));
            // A cell without a reference follows the previous cell of its row.
            int col = ref.isEmpty() ? nextCol : columnOf(ref);
            if (col < 0) refuse(QStringLiteral("檔案內容損毀(儲存格位置),") + saveAsText());
            nextCol = col + 1;
            const QString type = x.attr(QLatin1StringView("t"));
            QString value, inlineText;
            bool haveInline = false;
            while (x.next()) {
                if (x.isEnd(QLatin1StringView("c"))) break;
                if (x.isStart(QLatin1StringView("v"))) {
                    value = x.text();
                } else if (x.isStart(QLatin1StringView("is"))) {
                    inlineText = stringItem(x, QLatin1StringView("is"));
                    haveInline = true;
                } else if (x.isStart(QLatin1StringView("f"))) {
                    x.text();  // only the cached value counts
                }
            }
            QString cell;
            // s looks up a shared string and refuses an index outside the list. Inline text wins
            // whenever an is element was seen. b gives TRUE only for 1, and str is unescaped.
            // Numbers and any other type keep the stored text exactly, so a price reaches the
            // caller as written in the XML.
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = value.toInt(&ok);
                if (!ok || i < 0 || i >= shared.size())
                    refuse(QStringLiteral("檔案內容損毀(共用字串),") + saveAsText());
                cell = shared[i];
            } else if (type == QLatin1String("inlineStr") || haveInline) {
                cell = unescapeX(inlineText);
            } else if (type == QLatin1String("b")) {
                cell = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else {
                cell = type == QLatin1String("str") ? unescapeX(value) : value;
            }
            // Length is checked before the column limit, so an overlong cell refuses even in a
            // dropped column. Empty cells are not stored, but rows and cells are padded up to the
            // stored ones: a cell at row 5, column 2 gives six rows and three cells in that row.
            if (cell.size() > limits.cellChars) refuse(tooLongText(limits.cellChars));
            if (col >= limits.columns || cell.isEmpty()) continue;
            if (int(table.rows.size()) <= row) table.rows.resize(size_t(row) + 1);
            QStringList& cells = table.rows[size_t(row)];
            while (cells.size() <= col) cells << QString();
            cells[col] = cell;
        }
    }

    // A name stands for a cell of the sheet read (its text) or for a constant.
    for (const auto& [name, formula] : definedNames) {
        QString f = formula.trimmed();
        // A quoted constant loses its quotes, and each doubled quote becomes one: "A""B" gives
        // A"B.
        if (f.startsWith('"') && f.endsWith('"') && f.size() >= 2) {
            table.names.insert(name,
                               f.mid(1, f.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\"")));
            continue;
        }
        // The text after the last ! must be one cell of the sheet read. A quoted sheet name loses
        // its quotes and doubled apostrophes, and ranges and other sheets are skipped.
        // "'詢價單'!$B$3" gives the text at row 2, column 1, empty when that cell was not stored.
        const qsizetype bang = f.lastIndexOf('!');
        if (bang < 0) continue;
        QString sheet = f.left(bang);
        if (sheet.startsWith('\'') && sheet.endsWith('\'') && sheet.size() >= 2)
            sheet = sheet.mid(1, sheet.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        if (sheet != first.name) continue;
        const QString ref = f.mid(bang + 1);
        if (ref.contains(':')) continue;
        const int r = rowOf(ref), c = columnOf(ref);
        if (r < 0 || c < 0) continue;
        const QString value = r < int(table.rows.size()) && c < table.rows[size_t(r)].size()
                                  ? table.rows[size_t(r)][c]
                                  : QString();
        table.names.insert(name, value);
    }
    return table;
}

SheetTable readCsv(const QByteArray& bytes, const ReadLimits& limits) {
    if (bytes.contains('\0')) refuse(saveAsText());
    QString text;
    if (!decodeUtf8(bytes, text) && !decodeBig5(bytes, text))
        refuse(QStringLiteral("檔案不是 UTF-8 或 Big5 編碼的文字,請另存為 .xlsx 或 .csv (UTF-8)"));
    // A separator of its own: a tab when the first line has tabs and no commas.
    const qsizetype firstEnd = text.indexOf('\n');
    const QStringView firstLine = QStringView(text).left(firstEnd < 0 ? text.size() : firstEnd);
    // Only the first line decides: "a\tb" gives tabs, while "a\tb,c" keeps commas.
    const QChar sep = firstLine.contains('\t') && !firstLine.contains(',') ? QChar('\t') : QChar(',');

    SheetTable table;
    QStringList row;
    QString cell;
    bool quoted = false, any = false;
    // A cell past limits.columns is dropped after its length check.
    const auto endCell = [&] {
        if (cell.size() > limits.cellChars) refuse(tooLongText(limits.cellChars));
        if (row.size() < limits.columns) row << cell;
        cell.clear();
    };
    // Refuses before adding a row past limits.rows and trims trailing empty cells, so "a,b,,\n"
    // stores [a, b].
    const auto endRow = [&] {
        endCell();
        if (int(table.rows.size()) >= limits.rows) refuse(tooManyRowsText(limits.rows));
        while (!row.isEmpty() && row.back().isEmpty()) row.removeLast();
        table.rows.push_back(row);
        row.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, separators and line breaks belong to the cell. A doubled quote is one
        // quote, and a single quote ends the quoting; later characters still join the same cell.
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
                if (cell.size() > limits.cellChars) refuse(tooLongText(limits.cellChars));
            }
            continue;
        }
        any = true;
        // A quote opens quoting only at the start of a cell; elsewhere it is an ordinary
        // character.
        if (c == '"' && cell.isEmpty()) {
            quoted = true;
        } else if (c == sep) {
            endCell();
        } else if (c == '\n') {
            endRow();
        } else if (c == '\r') {
            // CR LF ends the row once, at the LF; a lone CR ends a row by itself.
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            endRow();
        } else {
            cell += c;
            if (cell.size() > limits.cellChars) refuse(tooLongText(limits.cellChars));
        }
    }
    if (quoted) refuse(QStringLiteral("CSV 檔的引號沒有結束,不予匯入"));
    // Each endRow resets any, so text ending in a line break adds no empty last row, while a last
    // line without one is still kept.
    if (any || !cell.isEmpty() || !row.isEmpty()) endRow();
    return table;
}

SheetTable readBytes(const QByteArray& bytes, const QString& fileName, const ReadLimits& limits) {
    if (bytes.size() > limits.fileBytes) refuse(QStringLiteral("檔案過大,不予匯入"));
    if (bytes.startsWith("PK\x03\x04")) return readXlsx(bytes, limits);
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        // An encrypted workbook is an OLE file holding the encrypted package.
        const QByteArray encrypted = QStringLiteral("EncryptedPackage").toUtf8();
        QByteArray utf16;
        for (const char c : encrypted) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
        if (bytes.contains(utf16)) refuse(QStringLiteral("活頁簿有密碼保護,請取消密碼後另存為 .xlsx"));
        refuse(QStringLiteral("這是舊版 Excel 檔 (.xls),請另存為 .xlsx 或 .csv"));
    }
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // A file named as a workbook that is not a zip package is refused rather than read as text.
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls") || suffix == QLatin1String("xlsm"))
        refuse(saveAsText());
    return readCsv(bytes, limits);
}

SheetTable readFile(const QString& path, QByteArray* bytes, const ReadLimits& limits) {
    QFile f(path);
    if (!QFileInfo(path).isFile()) refuse(QStringLiteral("找不到檔案: ") + path);
    if (!f.open(QIODevice::ReadOnly)) refuse(QStringLiteral("無法讀取檔案: ") + path);
    // Reading one byte beyond the limit lets readBytes' own size test catch a file that grew since
    // the check. *bytes gets exactly what was read.
    if (f.size() > limits.fileBytes) refuse(QStringLiteral("檔案過大,不予匯入"));
    const QByteArray data = f.read(limits.fileBytes + 1);
    if (bytes) *bytes = data;
    return readBytes(data, path, limits);
}

}  // namespace quotes
