-- The sync journal. Rows are read by position; RecordFields is keyed by
-- recordID so that INSERT OR REPLACE replaces a row.
CREATE TABLE BlockerProfileRecords (
    recordID TEXT,
    operation INTEGER,
    addDate REAL,
    modDate REAL,
    name TEXT,
    atAds INTEGER,
    atTracking INTEGER,
    atAdHide INTEGER,
    wrSVGs INTEGER,
    wrImages INTEGER,
    wrMedia INTEGER,
    wrScripts INTEGER,
    wrStylesheets INTEGER,
    smMedia INTEGER,
    smMediaHide INTEGER,
    active INTEGER,
    type INTEGER,
    rAddDate REAL,
    rModDate REAL,
    processing INTEGER,
    smBanner INTEGER,
    smBannerHide INTEGER,
    failures INTEGER DEFAULT 0
);

CREATE TABLE CustomRuleRecords (
    recordID TEXT,
    operation INTEGER,
    addDate REAL,
    modDate REAL,
    blocker INTEGER,
    action INTEGER,
    selector TEXT,
    filter TEXT,
    resources TEXT,
    loads TEXT,
    domainType INTEGER,
    rAddDate REAL,
    blockerProfileID TEXT,
    ruleName TEXT,
    filterSensitive INTEGER,
    rModDate REAL,
    regularExpression INTEGER,
    ruleType INTEGER,
    active INTEGER,
    filterDomain TEXT,
    filterInfo INTEGER,
    domains TEXT,
    processing INTEGER,
    failures INTEGER DEFAULT 0
);

-- Records are looked up, updated and removed by recordID one at a time.
CREATE INDEX blockerProfileRecordID_index ON BlockerProfileRecords (recordID);
CREATE INDEX customRuleRecordID_index ON CustomRuleRecords (recordID);

CREATE TABLE RecordFields (
    recordID TEXT PRIMARY KEY,
    data BLOB
);
