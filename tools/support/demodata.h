#pragma once
#include <QDate>
#include <QString>

// Sizes of the sample business data.
struct DataSize {
    int items = 0;
    int classes = 0;
    int suppliers = 0;
    int periodRows = 0;   // quotations for next month's period
    int historyRows = 0;  // quotations spread over the months before it
    int historyMonths = 12;
    bool twoWarehouses = true;  // the demo's two warehouses with five departments, else one with three

    static DataSize demo();    // realistic small data: 200 items, 12 suppliers
    static DataSize large();   // 50,000 items, 400 suppliers, 1,000,000 quotations
    static DataSize medium();  // a tenth of large
    // "S", "M" or "L"; false for anything else.
    static bool fromName(const QString& name, DataSize* out);
};

// Fills an empty business database (SQLite file with the suite's tables) with sample data for the
// period of the month after `today` and the months before it. One transaction, prepared inserts.
// Throws AppError.
void generateBusinessData(const QString& sqliteFile, const DataSize& size, const QDate& today);

// First and last day of the month after `today`: the period the program presets.
QDate nextMonthBegin(const QDate& today);
QDate nextMonthEnd(const QDate& today);
