-- Business database of the suite, SQLite form. Dates are text "YYYY/MM/DD HH:MM:SS".
CREATE TABLE xxPARAM (
    ParamID    TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    ParamValue TEXT
);
CREATE TABLE SUPP_PO (
    RNo      INTEGER PRIMARY KEY AUTOINCREMENT,
    PONo     TEXT COLLATE NOCASE,
    PODateB  TEXT,
    PODateE  TEXT,
    SuppNo   TEXT COLLATE NOCASE,
    STKNo    TEXT COLLATE NOCASE,
    DeptNo   TEXT COLLATE NOCASE,
    POPrice  NUMERIC,
    PONum    NUMERIC,
    BestBuy  TEXT,
    POFlag   TEXT,
    Remark   TEXT,
    USERID   TEXT COLLATE NOCASE,
    FileDate TEXT,
    UpdDate  TEXT
);
CREATE INDEX SUPP_PO_Period ON SUPP_PO (PODateB, PODateE, DeptNo, SuppNo);
CREATE INDEX SUPP_PO_SuppItem ON SUPP_PO (SuppNo, STKNo);
CREATE INDEX SUPP_PO_Item ON SUPP_PO (STKNo);
CREATE TABLE STK (
    STKNo    TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    STKName  TEXT,
    STKDscp  TEXT,
    Unit     TEXT,
    LTYPE    TEXT COLLATE NOCASE,
    STKNo_S  TEXT,
    buyprice NUMERIC,
    MinBuy   NUMERIC,
    InTax    TEXT,
    DUnit    TEXT
);
CREATE INDEX STK_LTYPE ON STK (LTYPE, STKNo);
CREATE TABLE Supp (
    SuppNo    TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    SuppSName TEXT,
    SuppName  TEXT,
    taxrate   NUMERIC
);
CREATE TABLE Corp (
    CompNo    TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    CompSName TEXT,
    StockNo   TEXT COLLATE NOCASE
);
CREATE TABLE xxCODE (
    CodeType TEXT COLLATE NOCASE NOT NULL,
    Code     TEXT COLLATE NOCASE NOT NULL,
    Dscp     TEXT,
    PRIMARY KEY (CodeType, Code)
);
-- The award log: one record per change of an item's winner in a department, appended in the
-- transaction that makes the change and never changed afterwards.
CREATE TABLE SUPP_PO_LOG (
    LogNo     INTEGER PRIMARY KEY AUTOINCREMENT,
    LogTime   TEXT NOT NULL,
    UserID    TEXT COLLATE NOCASE,
    PODateB   TEXT,
    PODateE   TEXT,
    DeptNo    TEXT COLLATE NOCASE,
    STKNo     TEXT COLLATE NOCASE,
    OldSuppNo TEXT COLLATE NOCASE,
    OldPrice  NUMERIC,
    NewSuppNo TEXT COLLATE NOCASE,
    NewPrice  NUMERIC,
    How       TEXT NOT NULL,
    Reason    TEXT,
    Note      TEXT
);
-- An item's records by period: a save writes one period, so its records land together in this index
-- instead of on pages all over it; an item's read seeks it once per period.
CREATE INDEX SUPP_PO_LOG_Item ON SUPP_PO_LOG (PODateB, STKNo, LogNo);
CREATE INDEX SUPP_PO_LOG_Time ON SUPP_PO_LOG (LogTime);
CREATE INDEX SUPP_PO_LOG_Period ON SUPP_PO_LOG (PODateB, PODateE, DeptNo);
-- The import record: one record per quotation row an import of a supplier's answer wrote, with the
-- price and remark before and after; appended in the import's transaction and never changed.
CREATE TABLE SUPP_PO_IMP (
    ImpNo      INTEGER PRIMARY KEY AUTOINCREMENT,
    ImpTime    TEXT NOT NULL,
    UserID     TEXT COLLATE NOCASE,
    FileName   TEXT,
    FileSha256 TEXT,
    PODateB    TEXT,
    PODateE    TEXT,
    DeptNo     TEXT COLLATE NOCASE,
    SuppNo     TEXT COLLATE NOCASE,
    STKNo      TEXT COLLATE NOCASE,
    PONo       TEXT,
    RNo        INTEGER,
    OldPrice   NUMERIC,
    NewPrice   NUMERIC,
    OldRemark  TEXT,
    NewRemark  TEXT
);
CREATE INDEX SUPP_PO_IMP_Period ON SUPP_PO_IMP (PODateB, PODateE, DeptNo);
