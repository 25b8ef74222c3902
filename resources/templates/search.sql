-- Full-text search over custom rules. FTS4 with unicode61 keeps host names
-- such as "example.com" and identifiers searchable, and a query of several
-- words requires all of them. Rows are read by position.
CREATE VIRTUAL TABLE CustomRulesSearch USING fts4 (
    content,
    blockerProfileID,
    ruleID,
    tokenize=unicode61
);
