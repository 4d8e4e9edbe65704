-- Meta version 10. Value_ of Orv$TrafoActionData takes the domain Orv$TrafoActionDataValue.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ commit

--@ script
SET AUTODDL ON;
CREATE DOMAIN Orv$TrafoActionDataValue AS VARCHAR(80);
DROP INDEX IX1_ORV$TRAFOACTIONDATA;
ALTER TABLE Orv$TrafoActionData ADD Value_Tmp Orv$TrafoActionDataValue;
UPDATE Orv$TrafoActionData SET Value_Tmp = Value_;
ALTER TABLE Orv$TrafoActionData DROP Value_;
ALTER TABLE Orv$TrafoActionData ALTER Value_Tmp TO Value_;
CREATE INDEX IX1_ORV$TRAFOACTIONDATA ON Orv$TrafoActionData (Value_);
COMMIT;

--@ start
