-- Meta version 2. The view categories move to Orv$ViewCategory (with their parents and the views'
-- references); view type DOMA and the column ViewCodeScript.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ script
ALTER TABLE Orv$View DROP CONSTRAINT FK3_ORV$VIEW;
CREATE GENERATOR gOrv$ViewCategory;
CREATE TABLE Orv$ViewCategory (
  ID               Orv$ID NOT NULL,
  Identifier       Orv$Identifier NOT NULL,
  Expand           Orv$YesNo DEFAULT 'N' NOT NULL,
  Orv$ViewCategory Orv$ID,
  CONSTRAINT PK_ORV$VIEWCATEGORY PRIMARY KEY (ID)
);
ALTER TABLE Orv$View ADD ViewCodeScript Orv$Memo;
ALTER TABLE Orv$View ADD Orv$ViewCategory Orv$ID;

--@ commit and restart

--@ script
ALTER TABLE Orv$View ADD CONSTRAINT FK3_ORV$VIEW FOREIGN KEY (Orv$ViewCategory) REFERENCES Orv$ViewCategory (ID);
ALTER TABLE Orv$ViewCategory ADD CONSTRAINT FK1_ORV$VIEWCATEGORY FOREIGN KEY (Orv$ViewCategory) REFERENCES Orv$ViewCategory (ID);
SET TERM ^ ;
CREATE TRIGGER TGOrv$ViewCategory FOR Orv$ViewCategory ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ViewCategory, 1);
END^
SET TERM ; ^

--@ commit and restart

--@ script
INSERT INTO Orv$ViewCategory (Identifier, Expand) SELECT Name, 'N' FROM Orv$Category ORDER BY ID;
UPDATE Orv$ViewCategory VC SET VC.Orv$ViewCategory = (SELECT N.ID FROM Orv$Category C
  JOIN Orv$Category P ON P.ID = C.Parent JOIN Orv$ViewCategory N ON N.Identifier = P.Name
  WHERE C.Name = VC.Identifier);
UPDATE Orv$View V SET V.Orv$ViewCategory = (SELECT N.ID FROM Orv$Category C
  JOIN Orv$ViewCategory N ON N.Identifier = C.Name WHERE C.ID = V.Orv$Category);
INSERT INTO Orv$ViewType (Code, Description) VALUES ('DOMA', 'Domain');
GRANT ALL ON Orv$ViewCategory TO Development;
GRANT SELECT ON Orv$ViewCategory TO Application;
GRANT USAGE ON GENERATOR gOrv$ViewCategory TO Development, Application;

--@ commit and restart

--@ script
ALTER TABLE Orv$View DROP Orv$Category;
DROP TABLE Orv$Category;
DROP DOMAIN Orv$CategoryName;
DROP GENERATOR gOrv$Category;

--@ commit and restart

--@ script
ALTER TABLE Orv$FilterOperator ALTER ID POSITION 1;
ALTER TABLE Orv$FilterOperator ALTER Description POSITION 2;
ALTER TABLE Orv$FilterOperator ALTER Identifier POSITION 3;
ALTER TABLE Orv$FilterOperator ALTER HotKey POSITION 4;
ALTER TABLE Orv$FilterOperator ALTER SHIFTPRESSED POSITION 5;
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
ALTER TABLE Orv$View ALTER DateTime_Insertion POSITION 11;
ALTER TABLE Orv$View ALTER DateTime_Modification POSITION 12;
ALTER TABLE Orv$View ALTER Orv$ViewCategory POSITION 13;

--@ commit and restart
