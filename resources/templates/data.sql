-- Profiles and custom rules. Rows are read by position.
CREATE TABLE BlockerProfiles (
    blockerProfileID TEXT,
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
    addDate REAL,
    modDate REAL,
    smBanner INTEGER,
    smBannerHide INTEGER
);

CREATE TABLE CustomRules (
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

CREATE INDEX blockerProfilesID_index ON CustomRules (blockerProfileID ASC);
