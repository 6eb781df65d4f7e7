// The reader of suppliers' files takes any bytes: a spreadsheet, a CSV, or something refused with a
// message; never a crash, never a row wider than its limit, never more rows than its limit.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "quotes/sheetreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    quotes::ReadLimits limits;
    limits.rows = 2000;
    limits.unpacked = 8 << 20;
    limits.cellChars = 4000;
    for (const char* name : {"a.xlsx", "a.csv"}) {
        try {
            const quotes::SheetTable t = quotes::readBytes(bytes, name, limits);
            if (t.rows.size() > size_t(limits.rows)) std::abort();
            for (const QStringList& row : t.rows) {
                if (row.size() > limits.columns) std::abort();
                for (const QString& cell : row)
                    if (cell.size() > limits.cellChars) std::abort();
            }
        } catch (const quotes::FileRefused&) {
        }
    }
    return 0;
}
