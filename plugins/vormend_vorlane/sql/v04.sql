-- Meta version 4. IsSystem on domains, tables, indexes, view categories and views, and the
-- system objects marked.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ script
ALTER TABLE Orv$Domain ADD IsSystem Orv$YesNo DEFAULT 'N' NOT NULL;
ALTER TABLE Orv$Index ADD IsSystem Orv$YesNo DEFAULT 'N' NOT NULL;
ALTER TABLE Orv$Table ADD IsSystem Orv$YesNo DEFAULT 'N' NOT NULL;
ALTER TABLE Orv$View ADD IsSystem Orv$YesNo DEFAULT 'N' NOT NULL;
ALTER TABLE Orv$ViewCategory ADD IsSystem Orv$YesNo DEFAULT 'N' NOT NULL;

--@ commit and restart

--@ script
UPDATE Orv$Table SET IsSystem = 'Y' WHERE UPPER(Identifier) STARTING WITH 'ORV$' OR UPPER(Identifier) STARTING WITH 'ODB$';
UPDATE Orv$Domain D SET IsSystem = 'Y' WHERE EXISTS (SELECT 1 FROM Orv$Column C
  JOIN Orv$Table T ON T.ID = C.Orv$Table WHERE C.Orv$Domain = D.ID AND T.IsSystem = 'Y');
UPDATE Orv$Index I SET IsSystem = 'Y' WHERE EXISTS (SELECT 1 FROM Orv$Table T
  WHERE T.ID = I.Orv$Table AND T.IsSystem = 'Y');
UPDATE Orv$View SET IsSystem = 'Y' WHERE UPPER(Identifier) STARTING WITH 'ORV$' OR (Orv$ViewType = 'MENU' AND UPPER(Identifier) = 'DEVELOPMENT');
UPDATE Orv$ViewCategory SET IsSystem = 'Y' WHERE UPPER(Identifier) = 'VORLANE';

--@ commit and restart

--@ script
ALTER TABLE Orv$Table ALTER ID POSITION 1;
ALTER TABLE Orv$Table ALTER Identifier POSITION 2;
ALTER TABLE Orv$Table ALTER Name POSITION 3;
ALTER TABLE Orv$Table ALTER PluralName POSITION 4;
ALTER TABLE Orv$Table ALTER Orv$Language POSITION 5;
ALTER TABLE Orv$Table ALTER FullTableScanAllowed POSITION 6;
ALTER TABLE Orv$Table ALTER Description POSITION 7;
ALTER TABLE Orv$Table ALTER IsLookup POSITION 8;
ALTER TABLE Orv$Table ALTER IsSystem POSITION 9;
ALTER TABLE Orv$Table ALTER UseGenerator POSITION 10;
ALTER TABLE Orv$Table ALTER Orv$CachedQuery POSITION 11;

--@ commit and restart
