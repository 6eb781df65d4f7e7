-- Menu database of the suite: users and their groups' rights per program.
CREATE TABLE VX_User (
    UserID   TEXT NOT NULL PRIMARY KEY,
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
