-- Meta version 16. The names of the lookup types, and the live list (Z).
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ script
UPDATE Orv$CachedQueryType SET Description = 'Volatile list' WHERE Code = 'D';
UPDATE Orv$CachedQueryType SET Description = 'Persistent list' WHERE Code = 'C';
UPDATE Orv$CachedQueryType SET Description = 'Fixed list' WHERE Code = 'F';
UPDATE Orv$CachedQueryType SET Description = 'Live value' WHERE Code = 'L';
INSERT INTO Orv$CachedQueryType (Code, Description) VALUES ('Z', 'Live list');

--@ commit and restart
