#pragma once
#include <QString>
#include <QStringList>

// What the preview decides about files and zoom without a window.

// Where the CSV save dialog opens: the last folder used while it exists, else the user's documents
// folder while it exists, else the home folder.
QString csvStartFolder(const QString& lastFolder, const QString& documents, const QString& home);
QString csvStartFolder(const QString& lastFolder);
// The file the print dialog offers for printing to a file: `docName` as a PDF where csvStartFolder
// would start with `lastFolder` (the folder last printed to); characters a file name cannot hold
// become "_", and a report without a name is "報表輸出.pdf".
QString printFileProposal(const QString& lastFolder, const QString& documents, const QString& home,
                          const QString& docName);
// Where the user's settings keep the folder last printed to.
inline constexpr const char* kPrintFolder = "PrintFolder";
// A chosen file name without a suffix gets ".csv".
QString withCsvSuffix(const QString& path);
// The save dialog's file types: CSV, then the spreadsheet and PDF when `allTypes`.
QStringList saveFilters(bool allTypes);
// The suffix of a save dialog's file type ("csv" for an unknown one).
QString suffixOfFilter(const QString& filter);

// The zoom percentage one step in (`direction` > 0) or out from `percent`, within 25 % and 400 %.
int zoomStep(double percent, int direction);
// What the button bar says of the page shown: "第 n 頁 / 共 m 頁", empty without pages.
QString pageOfText(int page, int pages);
