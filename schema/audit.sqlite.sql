-- The award log kept by the database, SQLite form. Run once on a business database (after
-- business.sqlite.sql; a database of an earlier version gets it as it stands), with the program closed:
--   sqlite3 SPCDATA.DB < audit.sqlite.sql
-- From then on every change of a decision in SUPP_PO, through any connection (the sqlite3 shell too), is
-- noted by these triggers in SUPP_PO_LOG_ROWS; the program turns the notes into records of SUPP_PO_LOG
-- (one per item and department, with the hash chain) when it next writes or checks the log, those of
-- other clients as 'outside'. The file's owner can still write anything: the chain makes a later edit of
-- a record visible to spcq31-decide --verify-log.
ALTER TABLE SUPP_PO_LOG ADD COLUMN LoginName TEXT;
ALTER TABLE SUPP_PO_LOG ADD COLUMN Hash TEXT;
CREATE TABLE SUPP_PO_LOG_ROWS (
    Seq        INTEGER PRIMARY KEY AUTOINCREMENT,
    LogTime    TEXT NOT NULL,
    RNo        INTEGER,
    OldDateB   TEXT,
    OldDateE   TEXT,
    OldDeptNo  TEXT,
    OldSTKNo   TEXT,
    OldSuppNo  TEXT,
    OldPrice   NUMERIC,
    OldBestBuy TEXT,
    NewDateB   TEXT,
    NewDateE   TEXT,
    NewDeptNo  TEXT,
    NewSTKNo   TEXT,
    NewSuppNo  TEXT,
    NewPrice   NUMERIC,
    NewBestBuy TEXT
);
-- Where the log does not show an item's winner as it stands: one record 'install' that says it.
INSERT INTO SUPP_PO_LOG (LogTime, PODateB, PODateE, DeptNo, STKNo, OldSuppNo, OldPrice, NewSuppNo, NewPrice, How)
WITH w AS (
    SELECT PODateB, PODateE, DeptNo, STKNo, SuppNo, POPrice,
           row_number() OVER (PARTITION BY PODateB, PODateE, upper(coalesce(DeptNo, '')), upper(STKNo)
                              ORDER BY RNo DESC) AS k
      FROM SUPP_PO WHERE upper(BestBuy) = 'Y' AND PODateB IS NOT NULL AND PODateE IS NOT NULL AND STKNo IS NOT NULL),
l AS (
    SELECT PODateB, PODateE, DeptNo, STKNo, NewSuppNo, NewPrice,
           row_number() OVER (PARTITION BY PODateB, PODateE, upper(coalesce(DeptNo, '')), upper(STKNo)
                              ORDER BY LogNo DESC) AS k
      FROM SUPP_PO_LOG WHERE PODateB IS NOT NULL AND PODateE IS NOT NULL AND STKNo IS NOT NULL),
lw AS (SELECT * FROM w WHERE k = 1),
ll AS (SELECT * FROM l WHERE k = 1)
SELECT * FROM (
    SELECT strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime'), lw.PODateB, lw.PODateE, lw.DeptNo, lw.STKNo,
           ll.NewSuppNo, ll.NewPrice, lw.SuppNo, lw.POPrice, 'install'
      FROM lw LEFT JOIN ll ON ll.PODateB = lw.PODateB AND ll.PODateE = lw.PODateE
           AND upper(coalesce(ll.DeptNo, '')) = upper(coalesce(lw.DeptNo, '')) AND upper(ll.STKNo) = upper(lw.STKNo)
     WHERE ll.NewSuppNo IS NULL OR upper(ll.NewSuppNo) <> upper(lw.SuppNo) OR ll.NewPrice IS NOT lw.POPrice
    UNION ALL
    SELECT strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime'), ll.PODateB, ll.PODateE, ll.DeptNo, ll.STKNo,
           ll.NewSuppNo, ll.NewPrice, NULL, NULL, 'install'
      FROM ll WHERE ll.NewSuppNo IS NOT NULL AND NOT EXISTS (
           SELECT 1 FROM lw WHERE ll.PODateB = lw.PODateB AND ll.PODateE = lw.PODateE
              AND upper(coalesce(ll.DeptNo, '')) = upper(coalesce(lw.DeptNo, '')) AND upper(ll.STKNo) = upper(lw.STKNo)))
ORDER BY 4, 5, 2, 3;
CREATE TRIGGER SUPP_PO_Audit_Insert AFTER INSERT ON SUPP_PO WHEN upper(NEW.BestBuy) = 'Y'
BEGIN
    INSERT INTO SUPP_PO_LOG_ROWS (LogTime, RNo, NewDateB, NewDateE, NewDeptNo, NewSTKNo, NewSuppNo, NewPrice, NewBestBuy)
    VALUES (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime'), NEW.RNo, NEW.PODateB, NEW.PODateE, NEW.DeptNo,
            NEW.STKNo, NEW.SuppNo, NEW.POPrice, NEW.BestBuy) ; END;
CREATE TRIGGER SUPP_PO_Audit_Update AFTER UPDATE ON SUPP_PO
WHEN (upper(OLD.BestBuy) = 'Y' OR upper(NEW.BestBuy) = 'Y')
 AND (OLD.BestBuy IS NOT NEW.BestBuy OR OLD.SuppNo IS NOT NEW.SuppNo OR OLD.POPrice IS NOT NEW.POPrice
      OR OLD.STKNo IS NOT NEW.STKNo OR OLD.DeptNo IS NOT NEW.DeptNo OR OLD.PODateB IS NOT NEW.PODateB
      OR OLD.PODateE IS NOT NEW.PODateE OR OLD.RNo IS NOT NEW.RNo)
BEGIN
    INSERT INTO SUPP_PO_LOG_ROWS (LogTime, RNo, OldDateB, OldDateE, OldDeptNo, OldSTKNo, OldSuppNo, OldPrice,
                                  OldBestBuy, NewDateB, NewDateE, NewDeptNo, NewSTKNo, NewSuppNo, NewPrice, NewBestBuy)
    VALUES (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime'), NEW.RNo, OLD.PODateB, OLD.PODateE, OLD.DeptNo,
            OLD.STKNo, OLD.SuppNo, OLD.POPrice, OLD.BestBuy, NEW.PODateB, NEW.PODateE, NEW.DeptNo, NEW.STKNo,
            NEW.SuppNo, NEW.POPrice, NEW.BestBuy) ; END;
CREATE TRIGGER SUPP_PO_Audit_Delete AFTER DELETE ON SUPP_PO WHEN upper(OLD.BestBuy) = 'Y'
BEGIN
    INSERT INTO SUPP_PO_LOG_ROWS (LogTime, RNo, OldDateB, OldDateE, OldDeptNo, OldSTKNo, OldSuppNo, OldPrice, OldBestBuy)
    VALUES (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime'), OLD.RNo, OLD.PODateB, OLD.PODateE, OLD.DeptNo,
            OLD.STKNo, OLD.SuppNo, OLD.POPrice, OLD.BestBuy) ; END;
-- The log takes only sealed records, from the program's connections (spc_log_writer is the program's
-- own function: the shell has none), and a sealed record is never altered or deleted.
CREATE TRIGGER SUPP_PO_LOG_Guard_Insert BEFORE INSERT ON SUPP_PO_LOG WHEN NEW.Hash IS NULL OR spc_log_writer() IS NOT 1
BEGIN SELECT RAISE(ABORT, 'SUPP_PO_LOG is written by the program only') ; END;
CREATE TRIGGER SUPP_PO_LOG_Guard_Update BEFORE UPDATE ON SUPP_PO_LOG WHEN OLD.Hash IS NOT NULL
BEGIN SELECT RAISE(ABORT, 'SUPP_PO_LOG records are never altered') ; END;
CREATE TRIGGER SUPP_PO_LOG_Guard_Delete BEFORE DELETE ON SUPP_PO_LOG
BEGIN SELECT RAISE(ABORT, 'SUPP_PO_LOG records are never deleted') ; END;
