-- The store shared by the application and the toolbar extension. Rows are
-- read by position. SharedData holds exactly one row, updated in place.
CREATE TABLE SharedData (
    activeProfileID TEXT,
    timestamps TEXT,
    profiles TEXT,
    profileIDs TEXT,
    profileUpdates TEXT,
    status INTEGER,
    addDate REAL,
    appVersion TEXT,
    extVersion TEXT,
    domainStatus TEXT,
    reload INTEGER
);

INSERT INTO SharedData VALUES (
    'defaultProfile', '0,0', 'Default Profile', 'defaultProfile', '0', 1, 0, '', '', '-1,-1,-1', 0
);

CREATE TABLE SharedCustomRules (
    ruleID TEXT,
    blocker INTEGER,
    action INTEGER,
    selector TEXT,
    filter TEXT,
    resources TEXT,
    loads TEXT,
    domainType INTEGER,
    addDate REAL,
    blockerProfileID TEXT,
    ruleName TEXT,
    filterSensitive INTEGER,
    modDate REAL,
    regularExpression INTEGER,
    ruleType INTEGER,
    active INTEGER,
    filterDomain TEXT,
    filterInfo INTEGER,
    domains TEXT
);
