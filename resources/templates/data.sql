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

-- Updates and deletes go by ruleID one rule at a time; without an index each
-- would read the whole table. The rule list pages through a profile's rules
-- newest first.
CREATE INDEX ruleID_index ON CustomRules (ruleID);
CREATE INDEX blockerProfileAddDate_index ON CustomRules (blockerProfileID, addDate);

-- Profiles and rules changed while sync was on whose journal records may not
-- be committed yet (kind 0 a profile, 1 a rule): written in the change's
-- transaction, journalled at the next start when left.
CREATE TABLE UnjournalledChanges (
    kind INTEGER,
    identifier TEXT,
    PRIMARY KEY (kind, identifier)
) WITHOUT ROWID;
