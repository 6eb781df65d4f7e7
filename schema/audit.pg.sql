-- The award log kept by the database, PostgreSQL 11 or later. Run once by the owner of the business
-- database, after business.pg.sql (a database of an earlier version gets it as it stands), then
-- roles.pg.sql again:
--   psql -1 -v ON_ERROR_STOP=1 -d spcdata -f audit.pg.sql
-- From then on every change of a decision in SUPP_PO (BestBuy, or the supplier, price, item, department
-- or period of a decided row; an insert or delete of a decided row), made by any client, leaves one record
-- per item and department in SUPP_PO_LOG when its transaction commits: the login (session_user), the
-- server's time, the winner before and after. The program hands over what only it knows (how, reason,
-- note, its user id) through spcq31_log_context; a change without it is recorded as 'outside'. Each
-- record carries a SHA-256 over its fields and the previous record's hash. Nobody's login writes,
-- alters or deletes records: only these functions, owned by the owner, write them.
-- Quiet about the triggers that a first installation has yet to make.
SET client_min_messages = warning;
ALTER TABLE SUPP_PO_LOG ADD COLUMN IF NOT EXISTS LoginName varchar(63);
ALTER TABLE SUPP_PO_LOG ADD COLUMN IF NOT EXISTS Hash char(64);
-- The chain's last hash, and the time zone the records' times are written in (the server's, taken at
-- installation, so that a session's own TimeZone setting does not move them).
CREATE TABLE IF NOT EXISTS SUPP_PO_LOG_HEAD (
    Id       integer PRIMARY KEY CHECK (Id = 1),
    LastHash char(64),
    TimeZone text NOT NULL
);
INSERT INTO SUPP_PO_LOG_HEAD (Id, TimeZone) VALUES (1, current_setting('TimeZone')) ON CONFLICT (Id) DO NOTHING;
-- Work tables of the transactions in progress, keyed by transaction: the items touched with their
-- winner before the transaction, the program's words for them, and one row that asks for the records
-- at commit. Emptied by the commit; a rolled back transaction leaves nothing.
CREATE UNLOGGED TABLE IF NOT EXISTS SUPP_PO_LOG_PENDING (
    Xid       bigint NOT NULL,
    PODateB   timestamp NOT NULL,
    PODateE   timestamp NOT NULL,
    DeptKey   text NOT NULL,
    ItemKey   text NOT NULL,
    DeptNo    varchar(10),
    STKNo     varchar(30),
    OldSuppNo varchar(20),
    OldPrice  numeric(18, 4),
    PRIMARY KEY (Xid, PODateB, PODateE, DeptKey, ItemKey)
);
CREATE UNLOGGED TABLE IF NOT EXISTS SUPP_PO_LOG_CONTEXT (
    Xid     bigint NOT NULL,
    PODateB timestamp,
    PODateE timestamp,
    DeptKey text,
    ItemKey text,
    UserID  varchar(20),
    How     varchar(10) NOT NULL CHECK (How IN ('hand', 'auto', 'clear', 'export', 'tool')),
    Reason  varchar(60),
    Note    varchar(255)
);
CREATE INDEX IF NOT EXISTS SUPP_PO_LOG_CONTEXT_Xid ON SUPP_PO_LOG_CONTEXT (Xid, DeptKey, ItemKey);
CREATE UNLOGGED TABLE IF NOT EXISTS SUPP_PO_LOG_COMMIT (
    Xid bigint PRIMARY KEY
);
REVOKE ALL ON SUPP_PO_LOG_HEAD, SUPP_PO_LOG_PENDING, SUPP_PO_LOG_CONTEXT, SUPP_PO_LOG_COMMIT FROM PUBLIC;

-- A record's fields as the hash reads them: separated by the unit separator, NULL as nothing, times
-- to the second, prices with four decimals. The program's check builds the same text.
CREATE OR REPLACE FUNCTION spcq31_log_text(logno bigint, logtime timestamp, userid text, loginname text,
                                           podateb timestamp, podatee timestamp, deptno text, stkno text,
                                           oldsuppno text, oldprice numeric, newsuppno text,
                                           newprice numeric, how text, reason text, note text)
RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT concat_ws(chr(31), logno::text, to_char(logtime, 'YYYY/MM/DD HH24:MI:SS'),
                     coalesce(userid, ''), coalesce(loginname, ''),
                     coalesce(to_char(podateb, 'YYYY/MM/DD HH24:MI:SS'), ''),
                     coalesce(to_char(podatee, 'YYYY/MM/DD HH24:MI:SS'), ''), coalesce(deptno, ''),
                     coalesce(stkno, ''), coalesce(oldsuppno, ''), coalesce(round(oldprice, 4)::text, ''),
                     coalesce(newsuppno, ''), coalesce(round(newprice, 4)::text, ''), coalesce(how, ''),
                     coalesce(reason, ''), coalesce(note, ''))
$$;
CREATE OR REPLACE FUNCTION spcq31_log_link(prev text, fields text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT encode(sha256(convert_to(coalesce(prev, '') || chr(31) || fields, 'UTF8')), 'hex')
$$;

-- The quotations of an item are sought through the item index (upper code, period's end), never the
-- period index, which would read a whole period's department for each item: "+ interval '0 s'" and
-- "+ 0" keep the planner off it and off the row number's index. The statement's own rows are set
-- apart by hashed lists, never joined row by row (the planner cannot size them).
-- After each statement that changes SUPP_PO: the items and departments it touched, with the winner each
-- had before the transaction touched it (the latest decided row), and the request for records at
-- commit.
CREATE OR REPLACE FUNCTION spcq31_log_touch() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $$
DECLARE
    x bigint := txid_current();
    added bigint;
BEGIN
    IF TG_OP = 'INSERT' THEN
        WITH k AS (
            SELECT DISTINCT ON (n.PODateB, n.PODateE, upper(coalesce(n.DeptNo, '')), upper(n.STKNo))
                   n.PODateB, n.PODateE, upper(coalesce(n.DeptNo, '')) AS dk, upper(n.STKNo) AS ik, n.DeptNo, n.STKNo
              FROM new_rows n
             WHERE upper(n.BestBuy) = 'Y' AND n.PODateB IS NOT NULL AND n.PODateE IS NOT NULL AND n.STKNo IS NOT NULL),
        fresh AS (
            SELECT k.* FROM k WHERE NOT EXISTS (
                SELECT 1 FROM SUPP_PO_LOG_PENDING p WHERE p.Xid = x AND p.PODateB = k.PODateB
                   AND p.PODateE = k.PODateE AND p.DeptKey = k.dk AND p.ItemKey = k.ik)),
        was AS (
            SELECT DISTINCT ON (f.PODateB, f.PODateE, f.dk, f.ik) f.PODateB, f.PODateE, f.dk, f.ik, s.SuppNo, s.POPrice
              FROM fresh f JOIN SUPP_PO s ON upper(s.STKNo) = f.ik AND s.PODateE = f.PODateE
                   AND s.PODateB + interval '0 s' = f.PODateB AND upper(coalesce(s.DeptNo, '')) = f.dk AND upper(s.BestBuy) = 'Y'
             WHERE s.RNo NOT IN (SELECT RNo FROM new_rows)
             ORDER BY f.PODateB, f.PODateE, f.dk, f.ik, s.RNo DESC)
        INSERT INTO SUPP_PO_LOG_PENDING
        SELECT x, f.PODateB, f.PODateE, f.dk, f.ik, f.DeptNo, f.STKNo, w.SuppNo, w.POPrice
          FROM fresh f LEFT JOIN was w USING (PODateB, PODateE, dk, ik)
        ON CONFLICT DO NOTHING;
    ELSIF TG_OP = 'UPDATE' THEN
        WITH ch AS (
            SELECT o.RNo, o.PODateB AS ob, o.PODateE AS oe, o.DeptNo AS od, o.STKNo AS oi,
                   n.PODateB AS nb, n.PODateE AS ne, n.DeptNo AS nd, n.STKNo AS ni
              FROM old_rows o JOIN new_rows n ON n.RNo = o.RNo
             WHERE (upper(o.BestBuy) = 'Y' OR upper(n.BestBuy) = 'Y')
               AND (o.BestBuy, o.SuppNo, o.POPrice, o.STKNo, o.DeptNo, o.PODateB, o.PODateE) IS DISTINCT FROM
                   (n.BestBuy, n.SuppNo, n.POPrice, n.STKNo, n.DeptNo, n.PODateB, n.PODateE)),
        k AS (
            SELECT DISTINCT ON (b, e, upper(coalesce(d, '')), upper(i)) b AS PODateB, e AS PODateE,
                   upper(coalesce(d, '')) AS dk, upper(i) AS ik, d AS DeptNo, i AS STKNo
              FROM (SELECT ob, oe, od, oi FROM ch UNION ALL SELECT nb, ne, nd, ni FROM ch) AS t (b, e, d, i)
             WHERE b IS NOT NULL AND e IS NOT NULL AND i IS NOT NULL),
        fresh AS (
            SELECT k.* FROM k WHERE NOT EXISTS (
                SELECT 1 FROM SUPP_PO_LOG_PENDING p WHERE p.Xid = x AND p.PODateB = k.PODateB
                   AND p.PODateE = k.PODateE AND p.DeptKey = k.dk AND p.ItemKey = k.ik)),
        cand AS (
            SELECT f.PODateB, f.PODateE, f.dk, f.ik, s.RNo, s.SuppNo, s.POPrice
              FROM fresh f JOIN SUPP_PO s ON upper(s.STKNo) = f.ik AND s.PODateE = f.PODateE
                   AND s.PODateB + interval '0 s' = f.PODateB AND upper(coalesce(s.DeptNo, '')) = f.dk AND upper(s.BestBuy) = 'Y'
             WHERE s.RNo NOT IN (SELECT RNo FROM new_rows)
            UNION ALL
            SELECT o.PODateB, o.PODateE, upper(coalesce(o.DeptNo, '')), upper(o.STKNo), o.RNo, o.SuppNo, o.POPrice
              FROM old_rows o
             WHERE upper(o.BestBuy) = 'Y'),
        was AS (
            SELECT DISTINCT ON (PODateB, PODateE, dk, ik) * FROM cand ORDER BY PODateB, PODateE, dk, ik, RNo DESC)
        INSERT INTO SUPP_PO_LOG_PENDING
        SELECT x, f.PODateB, f.PODateE, f.dk, f.ik, f.DeptNo, f.STKNo, w.SuppNo, w.POPrice
          FROM fresh f LEFT JOIN was w USING (PODateB, PODateE, dk, ik)
        ON CONFLICT DO NOTHING;
    ELSE
        WITH k AS (
            SELECT DISTINCT ON (o.PODateB, o.PODateE, upper(coalesce(o.DeptNo, '')), upper(o.STKNo))
                   o.PODateB, o.PODateE, upper(coalesce(o.DeptNo, '')) AS dk, upper(o.STKNo) AS ik, o.DeptNo, o.STKNo
              FROM old_rows o
             WHERE upper(o.BestBuy) = 'Y' AND o.PODateB IS NOT NULL AND o.PODateE IS NOT NULL AND o.STKNo IS NOT NULL),
        fresh AS (
            SELECT k.* FROM k WHERE NOT EXISTS (
                SELECT 1 FROM SUPP_PO_LOG_PENDING p WHERE p.Xid = x AND p.PODateB = k.PODateB
                   AND p.PODateE = k.PODateE AND p.DeptKey = k.dk AND p.ItemKey = k.ik)),
        cand AS (
            SELECT f.PODateB, f.PODateE, f.dk, f.ik, s.RNo, s.SuppNo, s.POPrice
              FROM fresh f JOIN SUPP_PO s ON upper(s.STKNo) = f.ik AND s.PODateE = f.PODateE
                   AND s.PODateB + interval '0 s' = f.PODateB AND upper(coalesce(s.DeptNo, '')) = f.dk AND upper(s.BestBuy) = 'Y'
            UNION ALL
            SELECT o.PODateB, o.PODateE, upper(coalesce(o.DeptNo, '')), upper(o.STKNo), o.RNo, o.SuppNo, o.POPrice
              FROM old_rows o
             WHERE upper(o.BestBuy) = 'Y'),
        was AS (
            SELECT DISTINCT ON (PODateB, PODateE, dk, ik) * FROM cand ORDER BY PODateB, PODateE, dk, ik, RNo DESC)
        INSERT INTO SUPP_PO_LOG_PENDING
        SELECT x, f.PODateB, f.PODateE, f.dk, f.ik, f.DeptNo, f.STKNo, w.SuppNo, w.POPrice
          FROM fresh f LEFT JOIN was w USING (PODateB, PODateE, dk, ik)
        ON CONFLICT DO NOTHING;
    END IF;
    GET DIAGNOSTICS added = ROW_COUNT;
    IF added > 0 THEN
        INSERT INTO SUPP_PO_LOG_COMMIT VALUES (x) ON CONFLICT DO NOTHING;
    END IF;
    RETURN NULL;
END $$;

-- At commit (a deferred constraint trigger on the request row): one record per item and department
-- whose winner is not the same supplier at the same price as before, chained to the last record.
CREATE OR REPLACE FUNCTION spcq31_log_commit() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $$
DECLARE
    x bigint := NEW.Xid;
    prev text;
    zone text;
    at timestamp;
    who text := session_user;
    seq text := pg_get_serial_sequence('supp_po_log', 'logno');
    r record;
    n bigint;
    nos bigint[] := '{}';
    b timestamp[] := '{}';
    e timestamp[] := '{}';
    users text[] := '{}';
    depts text[] := '{}';
    items text[] := '{}';
    os text[] := '{}';
    op numeric[] := '{}';
    ns text[] := '{}';
    np numeric[] := '{}';
    hows text[] := '{}';
    reasons text[] := '{}';
    notes text[] := '{}';
    hashes text[] := '{}';
BEGIN
    DELETE FROM SUPP_PO_LOG_COMMIT WHERE Xid = x;
    -- One writer of the chain at a time; the lock lasts until this commit ends.
    SELECT LastHash, TimeZone INTO prev, zone FROM SUPP_PO_LOG_HEAD WHERE Id = 1 FOR UPDATE;
    at := date_trunc('second', now() AT TIME ZONE zone);
    FOR r IN
        SELECT p.PODateB, p.PODateE, p.DeptNo, p.STKNo, p.OldSuppNo, p.OldPrice, w.SuppNo AS NewSuppNo,
               w.POPrice AS NewPrice, coalesce(c.How, d.How, 'outside') AS How,
               CASE WHEN c.How IS NOT NULL THEN c.UserID ELSE d.UserID END AS UserID, c.Reason, c.Note
          FROM SUPP_PO_LOG_PENDING p
          LEFT JOIN LATERAL (
              SELECT s.SuppNo, s.POPrice FROM SUPP_PO s
               WHERE upper(s.STKNo) = p.ItemKey AND s.PODateE = p.PODateE AND s.PODateB + interval '0 s' = p.PODateB
                 AND upper(coalesce(s.DeptNo, '')) = p.DeptKey AND upper(s.BestBuy) = 'Y'
               ORDER BY s.RNo + 0 DESC LIMIT 1) w ON true
          LEFT JOIN LATERAL (
              SELECT * FROM SUPP_PO_LOG_CONTEXT c
               WHERE c.Xid = x AND c.DeptKey = p.DeptKey AND c.ItemKey = p.ItemKey AND c.PODateB = p.PODateB
                 AND c.PODateE = p.PODateE
               LIMIT 1) c ON true
          LEFT JOIN LATERAL (
              SELECT * FROM SUPP_PO_LOG_CONTEXT d WHERE d.Xid = x AND d.DeptKey IS NULL LIMIT 1) d ON true
         WHERE p.Xid = x AND (upper(w.SuppNo), w.POPrice) IS DISTINCT FROM (upper(p.OldSuppNo), p.OldPrice)
         ORDER BY p.DeptKey, p.ItemKey, p.PODateB, p.PODateE
    LOOP
        n := nextval(seq);
        prev := spcq31_log_link(prev, spcq31_log_text(n, at, r.UserID, who, r.PODateB, r.PODateE, r.DeptNo,
                                                      r.STKNo, r.OldSuppNo, r.OldPrice, r.NewSuppNo,
                                                      r.NewPrice, r.How, r.Reason, r.Note));
        nos := nos || n;
        b := b || r.PODateB;
        e := e || r.PODateE;
        users := users || r.UserID::text;
        depts := depts || r.DeptNo::text;
        items := items || r.STKNo::text;
        os := os || r.OldSuppNo::text;
        op := op || r.OldPrice;
        ns := ns || r.NewSuppNo::text;
        np := np || r.NewPrice;
        hows := hows || r.How::text;
        reasons := reasons || r.Reason::text;
        notes := notes || r.Note::text;
        hashes := hashes || prev;
    END LOOP;
    IF n IS NOT NULL THEN
        INSERT INTO SUPP_PO_LOG (LogNo, LogTime, UserID, LoginName, PODateB, PODateE, DeptNo, STKNo, OldSuppNo,
                                 OldPrice, NewSuppNo, NewPrice, How, Reason, Note, Hash)
        SELECT t.n, at, t.u, who, t.b, t.e, t.d, t.i, t.os, t.op, t.ns, t.np, t.h, t.r, t.no, t.hh
          FROM unnest(nos, users, b, e, depts, items, os, op, ns, np, hows, reasons, notes, hashes)
               AS t (n, u, b, e, d, i, os, op, ns, np, h, r, no, hh);
        UPDATE SUPP_PO_LOG_HEAD SET LastHash = prev WHERE Id = 1;
    END IF;
    DELETE FROM SUPP_PO_LOG_PENDING WHERE Xid = x;
    DELETE FROM SUPP_PO_LOG_CONTEXT WHERE Xid = x;
    RETURN NULL;
END $$;

-- What the program alone knows of the changes of its transaction: its user id and how they were made
-- (for every item it does not name), and per item and department how, why and a note. A buyer calls
-- this; he cannot write the records themselves.
CREATE OR REPLACE FUNCTION spcq31_log_context(userid text, how text, dateb timestamp, datee timestamp,
                                              depts text[], items text[], hows text[], reasons text[],
                                              notes text[])
RETURNS void LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
    INSERT INTO SUPP_PO_LOG_CONTEXT (Xid, PODateB, PODateE, DeptKey, ItemKey, UserID, How, Reason, Note)
    SELECT txid_current(), NULL, NULL, NULL, NULL, left(userid, 20), how, NULL, NULL WHERE how IS NOT NULL
    UNION ALL
    SELECT txid_current(), dateb, datee, upper(coalesce(t.d, '')), upper(t.i), left(userid, 20), t.h,
           left(t.r, 60), left(t.n, 255)
      FROM unnest(depts, items, hows, reasons, notes) AS t (d, i, h, r, n)
$$;
REVOKE ALL ON FUNCTION spcq31_log_context(text, text, timestamp, timestamp, text[], text[], text[], text[], text[]) FROM PUBLIC;

-- The log itself: written only from inside these triggers, never altered, never deleted, never emptied.
CREATE OR REPLACE FUNCTION spcq31_log_guard() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' AND pg_trigger_depth() > 1 THEN
        RETURN NEW;
    END IF;
    RAISE EXCEPTION 'SUPP_PO_LOG is written by the database only (%)', TG_OP USING ERRCODE = 'insufficient_privilege';
END $$;

-- Records of a log made before: sealed into the chain in their order; and where the log does not show
-- an item's winner as it stands, one record 'install' that says it (only at the first installation).
DROP TRIGGER IF EXISTS spcq31_log_guard ON SUPP_PO_LOG;
DROP TRIGGER IF EXISTS spcq31_log_guard_truncate ON SUPP_PO_LOG;
DO $$
DECLARE
    prev text;
    r record;
BEGIN
    SELECT LastHash INTO prev FROM SUPP_PO_LOG_HEAD WHERE Id = 1 FOR UPDATE;
    IF prev IS NULL AND NOT EXISTS (SELECT 1 FROM SUPP_PO_LOG WHERE Hash IS NOT NULL) THEN
        INSERT INTO SUPP_PO_LOG (LogTime, LoginName, PODateB, PODateE, DeptNo, STKNo, OldSuppNo, OldPrice,
                                 NewSuppNo, NewPrice, How)
        WITH w AS (
            SELECT PODateB, PODateE, DeptNo, STKNo, SuppNo, POPrice,
                   row_number() OVER (PARTITION BY PODateB, PODateE, upper(coalesce(DeptNo, '')), upper(STKNo)
                                      ORDER BY RNo DESC) AS k
              FROM SUPP_PO WHERE upper(BestBuy) = 'Y' AND PODateB IS NOT NULL AND PODateE IS NOT NULL
               AND STKNo IS NOT NULL),
        l AS (
            SELECT PODateB, PODateE, DeptNo, STKNo, NewSuppNo, NewPrice,
                   row_number() OVER (PARTITION BY PODateB, PODateE, upper(coalesce(DeptNo, '')), upper(STKNo)
                                      ORDER BY LogNo DESC) AS k
              FROM SUPP_PO_LOG WHERE PODateB IS NOT NULL AND PODateE IS NOT NULL AND STKNo IS NOT NULL)
        SELECT date_trunc('second', localtimestamp), session_user, coalesce(w.PODateB, l.PODateB),
               coalesce(w.PODateE, l.PODateE), coalesce(w.DeptNo, l.DeptNo), coalesce(w.STKNo, l.STKNo),
               l.NewSuppNo, l.NewPrice, w.SuppNo, w.POPrice, 'install'
          FROM (SELECT * FROM w WHERE k = 1) w
          FULL JOIN (SELECT * FROM l WHERE k = 1) l
            ON l.PODateB = w.PODateB AND l.PODateE = w.PODateE
           AND upper(coalesce(l.DeptNo, '')) = upper(coalesce(w.DeptNo, '')) AND upper(l.STKNo) = upper(w.STKNo)
         WHERE (upper(w.SuppNo), w.POPrice) IS DISTINCT FROM (upper(l.NewSuppNo), l.NewPrice)
         ORDER BY 5, 6, 3, 4;
    END IF;
    FOR r IN SELECT * FROM SUPP_PO_LOG WHERE Hash IS NULL ORDER BY LogNo LOOP
        prev := spcq31_log_link(prev, spcq31_log_text(r.LogNo, r.LogTime, r.UserID, r.LoginName, r.PODateB,
                                                      r.PODateE, r.DeptNo, r.STKNo, r.OldSuppNo, r.OldPrice,
                                                      r.NewSuppNo, r.NewPrice, r.How, r.Reason, r.Note));
        UPDATE SUPP_PO_LOG SET Hash = prev WHERE LogNo = r.LogNo;
    END LOOP;
    UPDATE SUPP_PO_LOG_HEAD SET LastHash = prev WHERE Id = 1;
END $$;

CREATE TRIGGER spcq31_log_guard BEFORE INSERT OR UPDATE OR DELETE ON SUPP_PO_LOG
    FOR EACH ROW EXECUTE FUNCTION spcq31_log_guard();
CREATE TRIGGER spcq31_log_guard_truncate BEFORE TRUNCATE ON SUPP_PO_LOG
    FOR EACH STATEMENT EXECUTE FUNCTION spcq31_log_guard();

DROP TRIGGER IF EXISTS spcq31_log_insert ON SUPP_PO;
DROP TRIGGER IF EXISTS spcq31_log_update ON SUPP_PO;
DROP TRIGGER IF EXISTS spcq31_log_delete ON SUPP_PO;
DROP TRIGGER IF EXISTS spcq31_log_commit ON SUPP_PO_LOG_COMMIT;
CREATE TRIGGER spcq31_log_insert AFTER INSERT ON SUPP_PO REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION spcq31_log_touch();
CREATE TRIGGER spcq31_log_update AFTER UPDATE ON SUPP_PO REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION spcq31_log_touch();
CREATE TRIGGER spcq31_log_delete AFTER DELETE ON SUPP_PO REFERENCING OLD TABLE AS old_rows
    FOR EACH STATEMENT EXECUTE FUNCTION spcq31_log_touch();
CREATE CONSTRAINT TRIGGER spcq31_log_commit AFTER INSERT ON SUPP_PO_LOG_COMMIT
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION spcq31_log_commit();
