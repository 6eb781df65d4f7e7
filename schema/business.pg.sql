-- Business database of the suite, PostgreSQL form.
CREATE OR REPLACE FUNCTION len(text) RETURNS integer AS $$ SELECT length(rtrim($1)) $$ LANGUAGE sql IMMUTABLE;
CREATE TABLE xxPARAM (
    ParamID    varchar(30) NOT NULL PRIMARY KEY,
    ParamValue varchar(255)
);
CREATE TABLE SUPP_PO (
    RNo      serial PRIMARY KEY,
    PONo     varchar(20),
    PODateB  timestamp,
    PODateE  timestamp,
    SuppNo   varchar(20),
    STKNo    varchar(30),
    DeptNo   varchar(10),
    POPrice  numeric(18, 4),
    PONum    numeric(18, 4),
    BestBuy  varchar(1),
    POFlag   varchar(10),
    Remark   varchar(255),
    USERID   varchar(20),
    FileDate timestamp,
    UpdDate  timestamp
)
-- A decision rewrites rows long after they were loaded: room left in each page keeps the new row
-- versions on their page, so a save of thousands of decisions does not touch the code indexes.
WITH (fillfactor = 85);
-- Codes compare in upper case on PostgreSQL: the code indexes are on the upper-case forms.
CREATE INDEX SUPP_PO_Period ON SUPP_PO (PODateB, PODateE, UPPER(DeptNo), UPPER(SuppNo));
CREATE INDEX SUPP_PO_SuppItem ON SUPP_PO (UPPER(SuppNo), UPPER(STKNo), FileDate);
-- The item index also answers which of an item's quotations overlap a period, and with what, without
-- reading the table: report C finds an item class's quotations through it instead of reading the
-- whole table.
CREATE INDEX SUPP_PO_Item ON SUPP_PO (UPPER(STKNo), PODateE) INCLUDE (PODateB, STKNo, SuppNo, POPrice);
CREATE TABLE STK (
    STKNo    varchar(30) NOT NULL PRIMARY KEY,
    STKName  varchar(100),
    STKDscp  varchar(255),
    Unit     varchar(10),
    LTYPE    varchar(60),
    STKNo_S  varchar(30),
    buyprice numeric(18, 4),
    MinBuy   numeric(18, 4),
    InTax    varchar(1),
    DUnit    varchar(10)
);
CREATE INDEX STK_Code ON STK (UPPER(STKNo));
CREATE INDEX STK_LTYPE ON STK (UPPER(LTYPE), UPPER(STKNo));
CREATE TABLE Supp (
    SuppNo    varchar(20) NOT NULL PRIMARY KEY,
    SuppSName varchar(60),
    SuppName  varchar(120),
    taxrate   numeric(9, 4)
);
CREATE INDEX Supp_Code ON Supp (UPPER(SuppNo));
CREATE TABLE Corp (
    CompNo    varchar(10) NOT NULL PRIMARY KEY,
    CompSName varchar(60),
    StockNo   varchar(10)
);
CREATE INDEX Corp_Code ON Corp (UPPER(CompNo));
CREATE INDEX Corp_Stock ON Corp (UPPER(StockNo));
CREATE TABLE xxCODE (
    CodeType varchar(20) NOT NULL,
    Code     varchar(20) NOT NULL,
    Dscp     varchar(60),
    PRIMARY KEY (CodeType, Code)
);
-- The award log: one record per change of an item's winner in a department, appended in the
-- transaction that makes the change and never changed afterwards.
CREATE TABLE SUPP_PO_LOG (
    LogNo     bigserial PRIMARY KEY,
    LogTime   timestamp NOT NULL,
    UserID    varchar(20),
    PODateB   timestamp,
    PODateE   timestamp,
    DeptNo    varchar(10),
    STKNo     varchar(30),
    OldSuppNo varchar(20),
    OldPrice  numeric(18, 4),
    NewSuppNo varchar(20),
    NewPrice  numeric(18, 4),
    How       varchar(10) NOT NULL,
    Reason    varchar(60),
    Note      varchar(255)
);
-- An item's records by period: a save writes one period, so its records land together in this index
-- instead of on pages all over it; an item's read seeks it once per period.
CREATE INDEX SUPP_PO_LOG_Item ON SUPP_PO_LOG (PODateB, UPPER(STKNo), LogNo);
CREATE INDEX SUPP_PO_LOG_Time ON SUPP_PO_LOG (LogTime);
CREATE INDEX SUPP_PO_LOG_Period ON SUPP_PO_LOG (PODateB, PODateE, UPPER(DeptNo));
-- The import record: one record per quotation row an import of a supplier's answer wrote, with the
-- price and remark before and after; appended in the import's transaction and never changed.
CREATE TABLE SUPP_PO_IMP (
    ImpNo      bigserial PRIMARY KEY,
    ImpTime    timestamp NOT NULL,
    UserID     varchar(20),
    FileName   varchar(255),
    FileSha256 char(64),
    PODateB    timestamp,
    PODateE    timestamp,
    DeptNo     varchar(10),
    SuppNo     varchar(20),
    STKNo      varchar(30),
    PONo       varchar(20),
    RNo        integer,
    OldPrice   numeric(18, 4),
    NewPrice   numeric(18, 4),
    OldRemark  varchar(255),
    NewRemark  varchar(255)
);
CREATE INDEX SUPP_PO_IMP_Period ON SUPP_PO_IMP (PODateB, PODateE, UPPER(DeptNo));
