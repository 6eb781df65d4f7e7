-- Menu database of the suite: users and their groups' rights per program. User ids follow the
-- letter-case rule of codes: u01 is U01.
CREATE TABLE VX_User (
    UserID   TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,
    UserName TEXT,
    GrpID    TEXT
);
CREATE TABLE VX_Right (
    GrpID  TEXT NOT NULL,
    ProgID TEXT NOT NULL,
    RFlag  TEXT,
    AFlag  TEXT,
    DFlag  TEXT,
    UFlag  TEXT,
    QFlag  TEXT,
    PFlag  TEXT,
    PRIMARY KEY (GrpID, ProgID)
);
