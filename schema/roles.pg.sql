-- Roles of a PostgreSQL site. The program's rights check (VX_Right) only decides what its windows
-- offer; what a login may do to the data is decided here, by the server. Run by the owner of the
-- databases, on the business database and again on the menu database; running it again changes
-- nothing:
--   psql -v ON_ERROR_STOP=1 -d spcdata -f roles.pg.sql
--   psql -v ON_ERROR_STOP=1 -d vxmenu -f roles.pg.sql
-- spcq31_reader  reads every table: the reports, spcq31-report, the sign-in's look-up of users
-- spcq31_buyer   what a reader may, and decides and exports: inserts, updates and deletes quotation
--                rows (SUPP_PO) and appends to the award log (SUPP_PO_LOG) and the import record
--                (SUPP_PO_IMP), never updating or deleting either;
--                changes no item, supplier, department, parameter, user or right. Where the database
--                keeps the award log (audit.pg.sql) he writes no record of it at all: the database
--                does, and he may only hand over the program's words for them (spcq31_log_context)
-- Each buyer signs in with a login of his own, a member of one of them:
--   CREATE ROLE wang LOGIN PASSWORD '...' IN ROLE spcq31_buyer;
DO $$
BEGIN
    CREATE ROLE spcq31_reader NOLOGIN;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
    NULL;
END $$;
DO $$
BEGIN
    CREATE ROLE spcq31_buyer NOLOGIN;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
    NULL;
END $$;
GRANT spcq31_reader TO spcq31_buyer;
DO $$
BEGIN
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO spcq31_reader', current_database());
END $$;
GRANT USAGE ON SCHEMA public TO spcq31_reader;
GRANT SELECT ON ALL TABLES IN SCHEMA public TO spcq31_reader;
-- Tables the owner makes later are readable too.
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT ON TABLES TO spcq31_reader;
-- The business database: the decision and the export write quotation rows and the award log,
-- nothing else.
DO $$
BEGIN
    IF to_regclass('supp_po') IS NOT NULL THEN
        GRANT SELECT, INSERT, UPDATE, DELETE ON supp_po TO spcq31_buyer;
        EXECUTE format('GRANT USAGE ON SEQUENCE %s TO spcq31_buyer', pg_get_serial_sequence('supp_po', 'rno'));
    END IF;
    -- The award log kept by the database: only its triggers write it. A buyer hands over the
    -- program's words; the work tables of the triggers are nobody's to read.
    IF to_regclass('supp_po_log_head') IS NOT NULL THEN
        REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON supp_po_log FROM spcq31_buyer;
        GRANT SELECT ON supp_po_log TO spcq31_reader;
        GRANT EXECUTE ON FUNCTION spcq31_log_context(text, text, timestamp, timestamp, text[], text[], text[],
                                                     text[], text[]) TO spcq31_buyer;
        REVOKE ALL ON supp_po_log_pending, supp_po_log_context, supp_po_log_commit FROM spcq31_reader;
    -- Else the award log is appended to with each decision and never changed: no update, no delete.
    ELSIF to_regclass('supp_po_log') IS NOT NULL THEN
        GRANT SELECT, INSERT ON supp_po_log TO spcq31_buyer;
        GRANT SELECT ON supp_po_log TO spcq31_reader;
        EXECUTE format('GRANT USAGE ON SEQUENCE %s TO spcq31_buyer', pg_get_serial_sequence('supp_po_log', 'logno'));
    END IF;
    -- The import record likewise: a buyer's import appends to it, nobody's changes it.
    IF to_regclass('supp_po_imp') IS NOT NULL THEN
        GRANT SELECT, INSERT ON supp_po_imp TO spcq31_buyer;
        GRANT SELECT ON supp_po_imp TO spcq31_reader;
        EXECUTE format('GRANT USAGE ON SEQUENCE %s TO spcq31_buyer', pg_get_serial_sequence('supp_po_imp', 'impno'));
    END IF;
END $$;
