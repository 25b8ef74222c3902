-- The compiled rules of one profile ("profile_<identifier>_data").
-- Rows are read by position: domainType comes before domains here.
CREATE TABLE ProfileRules (
    ruleID TEXT,
    blocker INTEGER,
    action INTEGER,
    selector TEXT,
    filter TEXT,
    resources TEXT,
    loads TEXT,
    domainType INTEGER,
    domains TEXT,
    filterSensitive INTEGER
);
