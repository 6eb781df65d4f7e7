-- Message catalogue of the suite.
CREATE TABLE Msg (
    MsgID   TEXT NOT NULL PRIMARY KEY,
    MsgText TEXT
);
