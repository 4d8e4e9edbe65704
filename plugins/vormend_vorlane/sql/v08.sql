-- Meta version 8. Application may change the customised tables, columns and domains; the
-- equality operators are named by their case; views get Version_.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ script
CREATE DOMAIN Orv$ViewVersion AS INTEGER;
ALTER TABLE Orv$View ADD Version_ Orv$ViewVersion;

--@ commit and restart

--@ script
UPDATE Orv$FilterOperator SET Description = 'equal (case insensitive)' WHERE ID = 1;
UPDATE Orv$FilterOperator SET Description = 'equal (case sensitive)' WHERE ID = 13;
GRANT SELECT, INSERT, UPDATE, DELETE ON Orv$CustomColumn TO Application;
GRANT SELECT, INSERT, UPDATE, DELETE ON Orv$CustomDomain TO Application;
GRANT SELECT, INSERT, UPDATE, DELETE ON Orv$CustomTable TO Application;

--@ commit and restart

--@ script
ALTER TABLE Orv$View ALTER ID POSITION 1;
ALTER TABLE Orv$View ALTER Orv$ViewType POSITION 2;
ALTER TABLE Orv$View ALTER Identifier POSITION 3;
ALTER TABLE Orv$View ALTER Name POSITION 4;
ALTER TABLE Orv$View ALTER IsIndependent POSITION 5;
ALTER TABLE Orv$View ALTER Orv$Permission POSITION 6;
ALTER TABLE Orv$View ALTER ViewScript POSITION 7;
ALTER TABLE Orv$View ALTER CodeScript POSITION 8;
ALTER TABLE Orv$View ALTER ViewCodeScript POSITION 9;
ALTER TABLE Orv$View ALTER BinaryCode POSITION 10;
ALTER TABLE Orv$View ALTER Version_ POSITION 11;
ALTER TABLE Orv$View ALTER DateTime_Insertion POSITION 12;
ALTER TABLE Orv$View ALTER DateTime_Modification POSITION 13;
ALTER TABLE Orv$View ALTER Orv$ViewCategory POSITION 14;
ALTER TABLE Orv$View ALTER IsSystem POSITION 15;

--@ commit and restart
