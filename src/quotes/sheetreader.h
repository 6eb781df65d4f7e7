#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/apperror.h"

// Suppliers' files read as a table of texts: a spreadsheet (.xlsx, through QuaZip and
// QXmlStreamReader) or a CSV (UTF-8 with or without its mark, or Big5). Every file comes from
// outside: what it may unpack to, its rows and its cells are limited, and whatever the reader
// does not take is refused whole with a message for the buyer.
namespace quotes {

// A file the reader refuses; the description says why, in the buyer's words.
class FileRefused : public AppError {
  public:
    static constexpr long kNumber = 3290;
    explicit FileRefused(const QString& text) : AppError(kNumber, text) {}
};

struct ReadLimits {
    qint64 fileBytes = 128LL << 20;  // the file itself
    qint64 unpacked = 256LL << 20;   // every part of a spreadsheet together, unpacked
    int ratio = 200;                 // unpacked size to packed size of a part above 1 MB
    int rows = 250000;
    int cellChars = 4000;
    int columns = 256;  // cells to the right of these are not read
};

// A sheet as texts: numbers as their digits (a formula's cached value, never the formula), shared
// and inline strings as they are; `names` holds the workbook's defined names with the text of the
// cell each names (or its constant).
struct SheetTable {
    std::vector<QStringList> rows;  // by row from the sheet's first; missing cells ""
    QHash<QString, QString> names;
    bool spreadsheet = false;
};

SheetTable readXlsx(const QByteArray& bytes, const ReadLimits& limits = {});
SheetTable readCsv(const QByteArray& bytes, const ReadLimits& limits = {});
// By its content: a zip is a spreadsheet, an OLE file (a legacy .xls, an encrypted workbook) or a
// file named .xls/.xlsx that is neither is refused, anything else is read as CSV.
SheetTable readBytes(const QByteArray& bytes, const QString& fileName, const ReadLimits& limits = {});
// Reads the file; `bytes` gets what was read (for its checksum).
SheetTable readFile(const QString& path, QByteArray* bytes = nullptr, const ReadLimits& limits = {});

// The text to say when a file is not a spreadsheet the program reads.
QString saveAsText();

}  // namespace quotes
