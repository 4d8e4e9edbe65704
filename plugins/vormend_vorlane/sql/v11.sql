-- Meta version 11. ReadOnly on columns; the filter operators get intermediate identifiers; the
-- stored cache database is dropped.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ commit

--@ script
SET AUTODDL ON;
ALTER TABLE ODB$DerivedColumn ADD ReadOnly Orv$YesNo;
ALTER TABLE Orv$Column ADD ReadOnly Orv$YesNo;
ALTER TABLE Orv$CustomColumn ADD ReadOnly Orv$YesNo;
UPDATE Orv$FilterOperator SET Identifier = 'OP' || ID;
DELETE FROM Orv$MemDB WHERE UPPER(Identifier) = 'CACHEDB';
ALTER TABLE Orv$Column ALTER ID POSITION 1;
ALTER TABLE Orv$Column ALTER Orv$Table POSITION 2;
ALTER TABLE Orv$Column ALTER SeqNr POSITION 3;
ALTER TABLE Orv$Column ALTER Identifier POSITION 4;
ALTER TABLE Orv$Column ALTER Name POSITION 5;
ALTER TABLE Orv$Column ALTER Orv$Domain POSITION 6;
ALTER TABLE Orv$Column ALTER Orv$Index POSITION 7;
ALTER TABLE Orv$Column ALTER Orv$ForeignKey POSITION 8;
ALTER TABLE Orv$Column ALTER Required POSITION 9;
ALTER TABLE Orv$Column ALTER CalculatedInBackground POSITION 10;
ALTER TABLE Orv$Column ALTER IBDefaultValue POSITION 11;
ALTER TABLE Orv$Column ALTER IBGenerator POSITION 12;
ALTER TABLE Orv$Column ALTER UseGenerator POSITION 13;
ALTER TABLE Orv$Column ALTER RequiredWarning POSITION 14;
ALTER TABLE Orv$Column ALTER ShortName POSITION 15;
ALTER TABLE Orv$Column ALTER SuppressLookup POSITION 16;
ALTER TABLE Orv$Column ALTER Description POSITION 17;
ALTER TABLE Orv$Column ALTER Orv$CachedQuery POSITION 18;
ALTER TABLE Orv$Column ALTER Orv$Filter POSITION 19;
ALTER TABLE Orv$Column ALTER DisplayLength POSITION 20;
ALTER TABLE Orv$Column ALTER DisplayHeight POSITION 21;
ALTER TABLE Orv$Column ALTER DisplayFormat POSITION 22;
ALTER TABLE Orv$Column ALTER EditFormat POSITION 23;
ALTER TABLE Orv$Column ALTER DefaultValue POSITION 24;
ALTER TABLE Orv$Column ALTER Visible POSITION 25;
ALTER TABLE Orv$Column ALTER Orv$FilterOperator POSITION 26;
ALTER TABLE Orv$Column ALTER TabStop POSITION 27;
ALTER TABLE Orv$Column ALTER ReadOnly POSITION 28;
ALTER TABLE Orv$Column ALTER SyncID POSITION 29;
ALTER TABLE Orv$Column ALTER SyncIdentifier POSITION 30;
ALTER TABLE Orv$Column ALTER IsVirtual POSITION 31;
ALTER TABLE Orv$Column ALTER LinkedColumn POSITION 32;
ALTER TABLE Orv$Column ALTER DeltaState POSITION 33;
ALTER TABLE Orv$Column ALTER DeltaComment POSITION 34;
COMMIT;

--@ start
