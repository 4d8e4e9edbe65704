-- Meta version 19. Use-case levels 1 and 5 and rule behaviour D go; class sources and the
-- document types of workflow nodes.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ script
DROP TABLE Orv$DocumentTypeSample;
ALTER TABLE Orv$AC_NodeDocumentType DROP CONSTRAINT FK2_ORV$AC_NODEDOCUMENTTYPE;
CREATE GENERATOR gOrv$ClassSource;
CREATE TABLE Orv$AC_DocumentType (
  Code        VARCHAR(10) NOT NULL,
  Description VARCHAR(80),
  CONSTRAINT PK_ORV$AC_DOCUMENTTYPE PRIMARY KEY (Code)
);
CREATE TABLE Orv$ClassSource (
  ID      Orv$ID NOT NULL,
  Class_  Orv$ID NOT NULL,
  Source_ Orv$ID NOT NULL,
  Remark  VARCHAR(255),
  CONSTRAINT PK_ORV$CLASSSOURCE PRIMARY KEY (ID)
);

--@ commit and restart

--@ script
ALTER TABLE Orv$AC_NodeDocumentType ADD CONSTRAINT FK2_ORV$AC_NODEDOCUMENTTYPE FOREIGN KEY (DocumentType) REFERENCES Orv$AC_DocumentType (Code);
ALTER TABLE Orv$ClassSource ADD CONSTRAINT FK1_ORV$CLASSSOURCE FOREIGN KEY (Class_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$ClassSource ADD CONSTRAINT FK2_ORV$CLASSSOURCE FOREIGN KEY (Source_) REFERENCES Orv$Source (ID);
SET TERM ^ ;
CREATE TRIGGER TGOrv$ClassSource FOR Orv$ClassSource ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ClassSource, 1);
END^
SET TERM ; ^

--@ commit and restart

--@ script
UPDATE Orv$UC SET Level_ = NULL WHERE Level_ IN (1, 5);
DELETE FROM Orv$UC_Level WHERE ID IN (1, 5);
INSERT INTO Orv$RuleBehavior (Code, Description) VALUES ('C', 'Calculate');
UPDATE Orv$Rule SET Behavior = 'C' WHERE Behavior = 'D';
DELETE FROM Orv$RuleBehavior WHERE Code = 'D';
INSERT INTO Orv$AC_DocumentType (Code, Description) SELECT D.Code, D.Description FROM Orv$DocumentType D
  WHERE EXISTS (SELECT 1 FROM Orv$AC_NodeDocumentType N WHERE N.DocumentType = D.Code);
GRANT ALL ON Orv$AC_DocumentType TO Development;
GRANT ALL ON Orv$ClassSource TO Development;
GRANT SELECT ON Orv$AC_DocumentType TO Application;
GRANT SELECT ON Orv$ClassSource TO Application;
GRANT USAGE ON GENERATOR gOrv$ClassSource TO Development, Application;

--@ commit and restart
