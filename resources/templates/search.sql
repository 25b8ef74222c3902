-- Full-text search over custom rules. FTS4 with unicode61 keeps host names
-- such as "example.com" and identifiers searchable, and a query of several
-- words requires all of them. Rows are read by position.
CREATE VIRTUAL TABLE CustomRulesSearch USING fts4 (
    content,
    blockerProfileID,
    ruleID,
    tokenize=unicode61
);

-- Each full-text row's identifiers by docid, written with the row: a search
-- reads its hits' identifiers here rather than from the rows' text. The store
-- makes it, from the rows, in a file of an earlier version.
CREATE TABLE CustomRulesSearchIDs (docid INTEGER PRIMARY KEY, blockerProfileID TEXT, ruleID TEXT);
