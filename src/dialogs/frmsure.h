#pragma once
#include <QDialog>
#include <QStringList>

#include "data/textrows.h"

class ElasticPanel;
class QPushButton;
class QTableWidget;

// Rows turned on their side: one row per field (its name first), one column per record.
struct TransposedRecords {
    QStringList fieldNames;
    QList<QStringList> records;  // the values of each record as text, NULL as ""
    static TransposedRecords read(const TextRows& rows);
};

// The message dialog: a message, optionally a read-only list of records, one or two buttons.
// One instance lives for the whole program and keeps its list between calls.
class frmSure : public QDialog {
    Q_OBJECT
  public:
    static frmSure& instance();
    explicit frmSure(QWidget* parent = nullptr);

    // Shows the dialog modally; true when it was closed with the first button. `pvReturn` "N" (any
    // case) shows the first button only; `pRST` (may be null) replaces the list; `pbShortSize` asks
    // for the short window when there is no list.
    bool SHOWMSG(const QString& pvMsg, const QString& pvTitle, const QString& pvReturn, const TextRows* pRST,
                 const QString& pvButtonOKTitle, const QString& pvButtonCancelTitle, bool pbShortSize);
    void AddLine(const QString& pvLine);
    void ClearMsgFrom();
    void SetList(int pvFixedCols, int pvFixedRows, double pvFontSize);
    void PickRST(const TextRows& pRST);

    bool answer() const { return answer_; }

    ElasticPanel* elaSure = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QWidget* vsElastic2 = nullptr;
    ElasticPanel* ela1 = nullptr;
    ElasticPanel* elaMsg = nullptr;
    QWidget* elaList = nullptr;
    QTableWidget* fgList = nullptr;

  public Q_SLOTS:
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

  private:
    void relayout();
    void markFixed();
    void sizeColumns();

    bool answer_ = false;
    int fixedCols_ = 0;
    int fixedRows_ = 0;
};
