-- Menu database of the suite: users and their groups' rights per program. User ids follow the
-- letter-case rule of codes: u01 is U01.
CREATE TABLE VX_User (
    UserID   varchar(20) NOT NULL PRIMARY KEY,
    UserName varchar(60),
    GrpID    varchar(60)
);
CREATE UNIQUE INDEX VX_User_Code ON VX_User (UPPER(UserID));
CREATE TABLE VX_Right (
    GrpID  varchar(60) NOT NULL,
    ProgID varchar(60) NOT NULL,
    RFlag  varchar(60),
    AFlag  varchar(60),
    DFlag  varchar(60),
    UFlag  varchar(60),
    QFlag  varchar(60),
    PFlag  varchar(60),
    PRIMARY KEY (GrpID, ProgID)
);
