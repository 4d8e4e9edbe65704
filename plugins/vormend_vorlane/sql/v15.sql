-- Meta version 15. The display and value rules of classes are filled from their rules; three
-- old lookups and configuration items go.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ commit

--@ script
SET AUTODDL ON;
UPDATE Orv$Class C SET C.DisplayRule = (SELECT MIN(R.ID) FROM Orv$Rule R WHERE R.Class_ = C.ID AND R.Type_ = 'D')
  WHERE C.DisplayRule IS NULL;
UPDATE Orv$Class C SET C.ValueRule = (SELECT MIN(R.ID) FROM Orv$Rule R WHERE R.Class_ = C.ID AND R.Type_ = 'V')
  WHERE C.ValueRule IS NULL;
SET SUPPRESS_ERROR ON;
DELETE FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery IN
  (SELECT ID FROM Orv$CachedQuery WHERE Identifier IN ('ORV$CLASSES', 'ORV$FILTERDEFCOLUMNS'));
DELETE FROM Orv$CachedQuery WHERE Identifier = 'ORV$CLASSES';
DELETE FROM Orv$CachedQuery WHERE Identifier = 'ORV$FILTERDEFCOLUMNS';
DELETE FROM Orv$Config WHERE UPPER(Identifier) = 'WIZARD';
SET SUPPRESS_ERROR OFF;
COMMIT;

--@ start
