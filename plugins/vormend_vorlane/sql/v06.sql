-- Meta version 6. The information model: models, classes, attributes, rules, transformations
-- and name-generation rules, their code tables, the synchronisation columns of
-- the physical model and the renamed columns of indexes and the developer log.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ commit and restart

--@ script
DELETE FROM Orv$IndexColumn;
ALTER TABLE Orv$Column DROP CONSTRAINT FK2_ORV$COLUMN;

--@ commit and restart

--@ script
CREATE GENERATOR gOrv$Attribute;
CREATE GENERATOR gOrv$Class;
CREATE GENERATOR gOrv$NameGenerationRule;
CREATE GENERATOR gOrv$Rule;
CREATE GENERATOR gOrv$RuleAttribute;
CREATE GENERATOR gOrv$RuleValue;
CREATE GENERATOR gOrv$SubtypeRelation;
CREATE GENERATOR gOrv$TrafoAction;
CREATE GENERATOR gOrv$TrafoActionData;
CREATE TABLE Orv$Attribute (
  ID                 Orv$ID NOT NULL,
  SyncID             INTEGER NOT NULL,
  Model_             Orv$ID NOT NULL,
  PartOf             Orv$ID NOT NULL,
  SeqNr              INTEGER NOT NULL,
  Name               Orv$Name NOT NULL,
  Identifier         Orv$Identifier,
  RefersTo           Orv$ID,
  RefersToType       CHAR(1),
  RefersToIdentifier Orv$Identifier,
  ORW_Indicator      CHAR(1),
  Defaultvalue_      VARCHAR(80),
  Description        Orv$Memo,
  DisplayLength      INTEGER,
  DisplayHeight      INTEGER,
  DisplayFormat      VARCHAR(40),
  EditFormat         VARCHAR(80),
  Visible            Orv$YesNo,
  TabStop            Orv$YesNo,
  SearchOperator     SMALLINT,
  IsDerivable        Orv$YesNo,
  ShortName          Orv$ShortName,
  LinkedAttribute    Orv$ID,
  ImplementedAs      Orv$ID,
  IsVirtual          Orv$YesNo,
  CONSTRAINT PK_ORV$ATTRIBUTE PRIMARY KEY (ID)
);
CREATE TABLE Orv$Class (
  ID                  Orv$ID NOT NULL,
  SyncID              INTEGER NOT NULL,
  Model_              Orv$ID NOT NULL,
  Type_               CHAR(1) NOT NULL,
  Name                Orv$Name NOT NULL,
  Identifier          Orv$Identifier,
  Description         Orv$Memo,
  IsSystem            Orv$YesNo DEFAULT 'N' NOT NULL,
  PluralName          Orv$Name,
  IsLookup            Orv$YesNo,
  GenerateKey         Orv$YesNo,
  DisplayRule         Orv$ID,
  ValueRule           Orv$ID,
  Datatype_           CHAR(3),
  Length_             INTEGER,
  Scale_              INTEGER,
  Defaultvalue_       VARCHAR(80),
  ORW_Indicator       CHAR(1),
  DisplayLength       INTEGER,
  DisplayHeight       INTEGER,
  DisplayFormat       VARCHAR(40),
  EditFormat          VARCHAR(80),
  Visible             Orv$YesNo,
  TabStop             Orv$YesNo,
  SearchOperator      SMALLINT,
  IsDerivable         Orv$YesNo,
  Subtypevalue        VARCHAR(80),
  SubtypeAttribute    Orv$ID,
  SuperType_          Orv$ID,
  CONSTRAINT PK_ORV$CLASS PRIMARY KEY (ID)
);
CREATE TABLE Orv$ClassType (
  ID   CHAR(1) NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$CLASSTYPE PRIMARY KEY (ID)
);
CREATE TABLE Orv$Datatype (
  Code CHAR(3) NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$DATATYPE PRIMARY KEY (Code)
);
CREATE TABLE Orv$Model (
  ID   Orv$ID NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$MODEL PRIMARY KEY (ID)
);
CREATE TABLE Orv$NameGenerationRule (
  ID      Orv$ID NOT NULL,
  Type_   CHAR(3) NOT NULL,
  OldText VARCHAR(80) NOT NULL,
  NewText VARCHAR(80),
  CONSTRAINT PK_ORV$NAMEGENERATIONRULE PRIMARY KEY (ID)
);
CREATE TABLE Orv$NameGenerationRuleType (
  Code        CHAR(3) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$NAMEGENERATIONRULETYPE PRIMARY KEY (Code)
);
CREATE TABLE Orv$ORW_Indicator (
  Code        CHAR(1) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$ORW_INDICATOR PRIMARY KEY (Code)
);
CREATE TABLE Orv$Rule (
  ID             Orv$ID NOT NULL,
  SyncID         INTEGER NOT NULL,
  Model_         Orv$ID NOT NULL,
  Class_         Orv$ID,
  Type_          CHAR(1) NOT NULL,
  Name           Orv$Name,
  Identifier     Orv$Identifier,
  Description    Orv$Memo,
  NrOfAttributes SMALLINT,
  DisplayLength  INTEGER,
  IsSystem       Orv$YesNo DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_ORV$RULE PRIMARY KEY (ID)
);
CREATE TABLE Orv$RuleAttribute (
  ID         Orv$ID NOT NULL,
  Rule_      Orv$ID NOT NULL,
  SeqNr      SMALLINT NOT NULL,
  Attribute_ Orv$ID NOT NULL,
  Name       Orv$Name,
  CONSTRAINT PK_ORV$RULEATTRIBUTE PRIMARY KEY (ID)
);
CREATE TABLE Orv$RuleType (
  Code        CHAR(1) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$RULETYPE PRIMARY KEY (Code)
);
CREATE TABLE Orv$RuleValue (
  ID           Orv$ID NOT NULL,
  Rule_        Orv$ID NOT NULL,
  KeyValue     VARCHAR(80) NOT NULL,
  DisplayValue VARCHAR(80),
  CONSTRAINT PK_ORV$RULEVALUE PRIMARY KEY (ID)
);
CREATE TABLE Orv$SubtypeRelation (
  ID         Orv$ID NOT NULL,
  Subtype_   Orv$ID NOT NULL,
  Supertype_ Orv$ID NOT NULL,
  CONSTRAINT PK_ORV$SUBTYPERELATION PRIMARY KEY (ID)
);
CREATE TABLE Orv$TrafoAction (
  ID         Orv$ID NOT NULL,
  TrafoType  VARCHAR(10) NOT NULL,
  ActionType VARCHAR(20) NOT NULL,
  CONSTRAINT PK_ORV$TRAFOACTION PRIMARY KEY (ID)
);
CREATE TABLE Orv$TrafoActionData (
  ID      Orv$ID NOT NULL,
  Action_ Orv$ID NOT NULL,
  Name    Orv$Identifier NOT NULL,
  Value_  VARCHAR(40),
  CONSTRAINT PK_ORV$TRAFOACTIONDATA PRIMARY KEY (ID)
);
CREATE TABLE Orv$TrafoActionType (
  Code        VARCHAR(20) NOT NULL,
  Description VARCHAR(80) NOT NULL,
  CONSTRAINT PK_ORV$TRAFOACTIONTYPE PRIMARY KEY (Code)
);
CREATE TABLE Orv$TrafoType (
  Code        VARCHAR(10) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$TRAFOTYPE PRIMARY KEY (Code)
);
ALTER TABLE Orv$CachedQuery ADD IsSystem Orv$YesNo DEFAULT 'N' NOT NULL;
ALTER TABLE Orv$CachedQuery ADD SyncID INTEGER;
ALTER TABLE Orv$Column ADD SyncID INTEGER;
ALTER TABLE Orv$Column ADD SyncIdentifier Orv$Identifier;
ALTER TABLE Orv$Column ADD IsVirtual Orv$YesNo;
ALTER TABLE Orv$Column ADD LinkedColumn Orv$ID;
ALTER TABLE Orv$Column ADD DeltaState CHAR(1);
ALTER TABLE Orv$Column ADD DeltaComment Orv$Memo;
ALTER TABLE Orv$Domain ADD SyncID INTEGER;
ALTER TABLE Orv$Domain ADD SyncIdentifier Orv$Identifier;
ALTER TABLE Orv$Domain ADD DeltaState CHAR(1);
ALTER TABLE Orv$Domain ADD DeltaComment Orv$Memo;
ALTER TABLE Orv$Filter ADD IsSystem Orv$YesNo DEFAULT 'N' NOT NULL;
ALTER TABLE Orv$ForeignKey ADD SyncID INTEGER;
ALTER TABLE Orv$ForeignKey ADD SyncIdentifier Orv$Identifier;
ALTER TABLE Orv$ForeignKey ADD DeltaState CHAR(1);
ALTER TABLE Orv$ForeignKey ADD DeltaComment Orv$Memo;
ALTER TABLE Orv$Index ADD SyncID INTEGER;
ALTER TABLE Orv$Index ADD SubtypeTable Orv$ID;
ALTER TABLE Orv$Index ADD DeltaState CHAR(1);
ALTER TABLE Orv$Index ADD DeltaComment Orv$Memo;
ALTER TABLE Orv$IndexColumn ADD DeltaState CHAR(1);
ALTER TABLE Orv$Table ADD IsVirtual Orv$YesNo DEFAULT 'N' NOT NULL;
ALTER TABLE Orv$Table ADD SuperType_ Orv$ID;
ALTER TABLE Orv$Table ADD SyncID INTEGER;
ALTER TABLE Orv$Table ADD SyncIdentifier Orv$Identifier;
ALTER TABLE Orv$Table ADD DeltaState CHAR(1);
ALTER TABLE Orv$Table ADD DeltaComment Orv$Memo;
-- a NOT NULL constraint keeps the name of its column through a rename:
-- it is dropped before and set again after
ALTER TABLE Orv$DeveloperLog ALTER DateTime DROP NOT NULL;
ALTER TABLE Orv$DeveloperLog ALTER DateTime TO Datetime_;
ALTER TABLE Orv$Index ALTER InternalIdentifier TO SyncIdentifier;

--@ commit and restart

--@ script
ALTER TABLE Orv$DeveloperLog ALTER Datetime_ SET NOT NULL;
CREATE INDEX IX1_ORV$TRAFOACTIONDATA ON Orv$TrafoActionData (Value_);
ALTER TABLE Orv$Attribute ADD CONSTRAINT UC1_ORV$ATTRIBUTE UNIQUE (PartOf, Name);
ALTER TABLE Orv$Attribute ADD CONSTRAINT UC2_ORV$ATTRIBUTE UNIQUE (PartOf, Identifier);
ALTER TABLE Orv$Class ADD CONSTRAINT UC1_ORV$CLASS UNIQUE (Model_, Type_, Name);
ALTER TABLE Orv$Class ADD CONSTRAINT UC2_ORV$CLASS UNIQUE (Model_, SyncID);
ALTER TABLE Orv$NameGenerationRule ADD CONSTRAINT UC1_ORV$NAMEGENERATIONRULE UNIQUE (Type_, OldText);
ALTER TABLE Orv$RuleAttribute ADD CONSTRAINT UC1_ORV$RULEATTRIBUTE UNIQUE (Rule_, Attribute_);
ALTER TABLE Orv$RuleValue ADD CONSTRAINT UC1_ORV$RULEVALUE UNIQUE (Rule_, KeyValue);
ALTER TABLE Orv$SubtypeRelation ADD CONSTRAINT UC1_ORV$SUBTYPERELATION UNIQUE (Subtype_, Supertype_);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK1_ORV$ATTRIBUTE FOREIGN KEY (Model_) REFERENCES Orv$Model (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK2_ORV$ATTRIBUTE FOREIGN KEY (PartOf) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK3_ORV$ATTRIBUTE FOREIGN KEY (RefersTo) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK4_ORV$ATTRIBUTE FOREIGN KEY (ORW_Indicator) REFERENCES Orv$ORW_Indicator (Code);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK5_ORV$ATTRIBUTE FOREIGN KEY (SearchOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK6_ORV$ATTRIBUTE FOREIGN KEY (LinkedAttribute) REFERENCES Orv$Attribute (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK7_ORV$ATTRIBUTE FOREIGN KEY (ImplementedAs) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK1_ORV$CLASS FOREIGN KEY (Model_) REFERENCES Orv$Model (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK2_ORV$CLASS FOREIGN KEY (Type_) REFERENCES Orv$ClassType (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK3_ORV$CLASS FOREIGN KEY (DisplayRule) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK4_ORV$CLASS FOREIGN KEY (ValueRule) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK5_ORV$CLASS FOREIGN KEY (ORW_Indicator) REFERENCES Orv$ORW_Indicator (Code);
ALTER TABLE Orv$Class ADD CONSTRAINT FK6_ORV$CLASS FOREIGN KEY (SearchOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK7_ORV$CLASS FOREIGN KEY (SubtypeAttribute) REFERENCES Orv$Attribute (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK8_ORV$CLASS FOREIGN KEY (SuperType_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Column ADD CONSTRAINT FK2_ORV$COLUMN FOREIGN KEY (Orv$Domain) REFERENCES Orv$Domain (ID);
ALTER TABLE Orv$Column ADD CONSTRAINT FK8_ORV$COLUMN FOREIGN KEY (LinkedColumn) REFERENCES Orv$Column (ID);
ALTER TABLE Orv$Index ADD CONSTRAINT FK2_ORV$INDEX FOREIGN KEY (SubtypeTable) REFERENCES Orv$Table (ID);
ALTER TABLE Orv$NameGenerationRule ADD CONSTRAINT FK1_ORV$NAMEGENERATIONRULE FOREIGN KEY (Type_) REFERENCES Orv$NameGenerationRuleType (Code);
ALTER TABLE Orv$Rule ADD CONSTRAINT FK1_ORV$RULE FOREIGN KEY (Model_) REFERENCES Orv$Model (ID);
ALTER TABLE Orv$Rule ADD CONSTRAINT FK2_ORV$RULE FOREIGN KEY (Class_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Rule ADD CONSTRAINT FK3_ORV$RULE FOREIGN KEY (Type_) REFERENCES Orv$RuleType (Code);
ALTER TABLE Orv$RuleAttribute ADD CONSTRAINT FK1_ORV$RULEATTRIBUTE FOREIGN KEY (Rule_) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$RuleAttribute ADD CONSTRAINT FK2_ORV$RULEATTRIBUTE FOREIGN KEY (Attribute_) REFERENCES Orv$Attribute (ID);
ALTER TABLE Orv$RuleValue ADD CONSTRAINT FK1_ORV$RULEVALUE FOREIGN KEY (Rule_) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$SubtypeRelation ADD CONSTRAINT FK1_ORV$SUBTYPERELATION FOREIGN KEY (Subtype_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$SubtypeRelation ADD CONSTRAINT FK2_ORV$SUBTYPERELATION FOREIGN KEY (Supertype_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Table ADD CONSTRAINT FK4_ORV$TABLE FOREIGN KEY (SuperType_) REFERENCES Orv$Table (ID);
ALTER TABLE Orv$TrafoAction ADD CONSTRAINT FK1_ORV$TRAFOACTION FOREIGN KEY (TrafoType) REFERENCES Orv$TrafoType (Code);
ALTER TABLE Orv$TrafoAction ADD CONSTRAINT FK2_ORV$TRAFOACTION FOREIGN KEY (ActionType) REFERENCES Orv$TrafoActionType (Code);
ALTER TABLE Orv$TrafoActionData ADD CONSTRAINT FK1_ORV$TRAFOACTIONDATA FOREIGN KEY (Action_) REFERENCES Orv$TrafoAction (ID);
SET TERM ^ ;
CREATE TRIGGER TGOrv$Attribute FOR Orv$Attribute ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Attribute, 1);
END^

CREATE TRIGGER TGOrv$Class FOR Orv$Class ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Class, 1);
END^

CREATE TRIGGER TGOrv$NameGenerationRule FOR Orv$NameGenerationRule ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$NameGenerationRule, 1);
END^

CREATE TRIGGER TGOrv$Rule FOR Orv$Rule ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Rule, 1);
END^

CREATE TRIGGER TGOrv$RuleAttribute FOR Orv$RuleAttribute ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleAttribute, 1);
END^

CREATE TRIGGER TGOrv$RuleValue FOR Orv$RuleValue ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleValue, 1);
END^

CREATE TRIGGER TGOrv$SubtypeRelation FOR Orv$SubtypeRelation ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SubtypeRelation, 1);
END^

CREATE TRIGGER TGOrv$TrafoAction FOR Orv$TrafoAction ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$TrafoAction, 1);
END^

CREATE TRIGGER TGOrv$TrafoActionData FOR Orv$TrafoActionData ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$TrafoActionData, 1);
END^

CREATE TRIGGER TGSYNCOrv$Class FOR Orv$Class ACTIVE BEFORE INSERT POSITION 1 AS
BEGIN
  IF (NEW.SyncID IS NULL) THEN NEW.SyncID = NEW.ID;
END^

CREATE TRIGGER TGSYNCOrv$Attribute FOR Orv$Attribute ACTIVE BEFORE INSERT POSITION 1 AS
BEGIN
  IF (NEW.SyncID IS NULL) THEN NEW.SyncID = NEW.ID;
END^

CREATE TRIGGER TGSYNCOrv$Rule FOR Orv$Rule ACTIVE BEFORE INSERT POSITION 1 AS
BEGIN
  IF (NEW.SyncID IS NULL) THEN NEW.SyncID = NEW.ID;
END^

/* A value rule without a name takes the name of the class it belongs to. */
CREATE PROCEDURE Orv$RuleNameUpdate (RuleID INTEGER)
AS
BEGIN
  UPDATE Orv$Rule R
  SET R.Name = (SELECT C.Name FROM Orv$Class C WHERE C.ID = R.Class_)
  WHERE R.ID = :RuleID AND R.Type_ = 'V' AND (R.Name IS NULL OR R.Name = '')
    AND R.Class_ IS NOT NULL;
END^

/* Keeps the attribute count of a rule equal to its rule attributes. */
CREATE PROCEDURE Orv$RuleAttributeUpdate (RuleID INTEGER)
AS
BEGIN
  IF (RuleID IS NOT NULL) THEN
    UPDATE Orv$Rule R
    SET R.NrOfAttributes = (SELECT COUNT(*) FROM Orv$RuleAttribute RA WHERE RA.Rule_ = R.ID)
    WHERE R.ID = :RuleID;
END^

CREATE TRIGGER taiOrv$Rule FOR Orv$Rule ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  EXECUTE PROCEDURE Orv$RuleNameUpdate(NEW.ID);
END^

CREATE TRIGGER taiOrv$RuleAttribute FOR Orv$RuleAttribute ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  EXECUTE PROCEDURE Orv$RuleAttributeUpdate(NEW.Rule_);
END^

CREATE TRIGGER tadOrv$RuleAttribute FOR Orv$RuleAttribute ACTIVE AFTER DELETE POSITION 0 AS
BEGIN
  EXECUTE PROCEDURE Orv$RuleAttributeUpdate(OLD.Rule_);
END^

CREATE TRIGGER tauOrv$RuleAttribute FOR Orv$RuleAttribute ACTIVE AFTER UPDATE POSITION 0 AS
BEGIN
  IF (NEW.Rule_ IS DISTINCT FROM OLD.Rule_) THEN
  BEGIN
    EXECUTE PROCEDURE Orv$RuleAttributeUpdate(OLD.Rule_);
    EXECUTE PROCEDURE Orv$RuleAttributeUpdate(NEW.Rule_);
  END
END^
SET TERM ; ^

--@ commit and restart

--@ commit

--@ script
SET AUTODDL ON;
ALTER TABLE Orv$Domain ALTER ID POSITION 1;
ALTER TABLE Orv$Domain ALTER Identifier POSITION 2;
ALTER TABLE Orv$Domain ALTER Name POSITION 3;
ALTER TABLE Orv$Domain ALTER Datatype POSITION 4;
ALTER TABLE Orv$Domain ALTER Length_ POSITION 5;
ALTER TABLE Orv$Domain ALTER Scale_ POSITION 6;
ALTER TABLE Orv$Domain ALTER IBValidationRule POSITION 7;
ALTER TABLE Orv$Domain ALTER IBDefaultValue POSITION 8;
ALTER TABLE Orv$Domain ALTER IBBlobSubtype POSITION 9;
ALTER TABLE Orv$Domain ALTER IBBlobSegmentLength POSITION 10;
ALTER TABLE Orv$Domain ALTER Orv$CachedQuery POSITION 11;
ALTER TABLE Orv$Domain ALTER DisplayLength POSITION 12;
ALTER TABLE Orv$Domain ALTER DisplayHeight POSITION 13;
ALTER TABLE Orv$Domain ALTER DisplayFormat POSITION 14;
ALTER TABLE Orv$Domain ALTER EditFormat POSITION 15;
ALTER TABLE Orv$Domain ALTER DefaultValue POSITION 16;
ALTER TABLE Orv$Domain ALTER Visible POSITION 17;
ALTER TABLE Orv$Domain ALTER Orv$FilterOperator POSITION 18;
ALTER TABLE Orv$Domain ALTER TabStop POSITION 19;
ALTER TABLE Orv$Domain ALTER Required POSITION 20;
ALTER TABLE Orv$Domain ALTER RequiredWarning POSITION 21;
ALTER TABLE Orv$Domain ALTER Description POSITION 22;
ALTER TABLE Orv$Domain ALTER SyncID POSITION 23;
ALTER TABLE Orv$Domain ALTER SyncIdentifier POSITION 24;
ALTER TABLE Orv$Domain ALTER IsSystem POSITION 25;
ALTER TABLE Orv$Domain ALTER DeltaState POSITION 26;
ALTER TABLE Orv$Domain ALTER DeltaComment POSITION 27;
ALTER TABLE Orv$Index ALTER ID POSITION 1;
ALTER TABLE Orv$Index ALTER Identifier POSITION 2;
ALTER TABLE Orv$Index ALTER Orv$Table POSITION 3;
ALTER TABLE Orv$Index ALTER Primary_ POSITION 4;
ALTER TABLE Orv$Index ALTER Unique_ POSITION 5;
ALTER TABLE Orv$Index ALTER NrColumns POSITION 6;
ALTER TABLE Orv$Index ALTER SyncID POSITION 7;
ALTER TABLE Orv$Index ALTER SyncIdentifier POSITION 8;
ALTER TABLE Orv$Index ALTER IsSystem POSITION 9;
ALTER TABLE Orv$Index ALTER SubtypeTable POSITION 10;
ALTER TABLE Orv$Index ALTER DeltaState POSITION 11;
ALTER TABLE Orv$Index ALTER DeltaComment POSITION 12;
ALTER TABLE Orv$Table ALTER ID POSITION 1;
ALTER TABLE Orv$Table ALTER Identifier POSITION 2;
ALTER TABLE Orv$Table ALTER Name POSITION 3;
ALTER TABLE Orv$Table ALTER PluralName POSITION 4;
ALTER TABLE Orv$Table ALTER Orv$Language POSITION 5;
ALTER TABLE Orv$Table ALTER FullTableScanAllowed POSITION 6;
ALTER TABLE Orv$Table ALTER Description POSITION 7;
ALTER TABLE Orv$Table ALTER IsLookup POSITION 8;
ALTER TABLE Orv$Table ALTER IsVirtual POSITION 9;
ALTER TABLE Orv$Table ALTER IsSystem POSITION 10;
ALTER TABLE Orv$Table ALTER UseGenerator POSITION 11;
ALTER TABLE Orv$Table ALTER Orv$CachedQuery POSITION 12;
ALTER TABLE Orv$Table ALTER SuperType_ POSITION 13;
ALTER TABLE Orv$Table ALTER SyncID POSITION 14;
ALTER TABLE Orv$Table ALTER SyncIdentifier POSITION 15;
ALTER TABLE Orv$Table ALTER DeltaState POSITION 16;
ALTER TABLE Orv$Table ALTER DeltaComment POSITION 17;
COMMIT;

--@ start

--@ script
INSERT INTO Orv$Datatype (Code, Name) VALUES ('LOG', 'Logical');
INSERT INTO Orv$DiagramType (Code, Description) VALUES ('INF', 'Information Model');
INSERT INTO Orv$Model (ID, Name) VALUES (1, 'PIM');
INSERT INTO Orv$ClassType (ID, Name) VALUES ('S', 'Simple');
INSERT INTO Orv$ClassType (ID, Name) VALUES ('C', 'Complex');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('INT', 'Integer');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('FLT', 'Float');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('DEC', 'Decimal');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('CHR', 'Char');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('STR', 'Varchar');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('MEM', 'Memo');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('BLB', 'Blob');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('DAT', 'Date');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('TIM', 'Time');
INSERT INTO Orv$Datatype (Code, Name) VALUES ('STA', 'Timestamp');
INSERT INTO Orv$ORW_Indicator (Code, Description) VALUES ('O', 'Optional');
INSERT INTO Orv$ORW_Indicator (Code, Description) VALUES ('R', 'Required');
INSERT INTO Orv$ORW_Indicator (Code, Description) VALUES ('W', 'Warning');
INSERT INTO Orv$TrafoType (Code, Description) VALUES ('PIM2CSM', 'PIM to CSM');
INSERT INTO Orv$TrafoActionType (Code, Description) VALUES ('GEN.ARTKEY', 'Generate artificial key.');
INSERT INTO Orv$TrafoActionType (Code, Description) VALUES ('GEN.SUPCOL', 'Generate supertype column.');
INSERT INTO Orv$NameGenerationRuleType (Code, Description) VALUES ('CAS', 'Correct upper/lowercase');
INSERT INTO Orv$NameGenerationRuleType (Code, Description) VALUES ('REP', 'Replace');
INSERT INTO Orv$NameGenerationRuleType (Code, Description) VALUES ('ABR', 'Abbreviation');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('I', 'Identification');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('U', 'Unique');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('S', 'Sort');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('T', 'Totality');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('D', 'Display');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('V', 'Value');

--@ script
INSERT INTO Orv$NameGenerationRule (Type_, OldText, NewText) SELECT 'ABR', Word, Abbreviation FROM Orv$Abbreviation;
INSERT INTO Orv$NameGenerationRule (Type_, OldText, NewText) SELECT 'REP', Word, MIN(Synonym) FROM Orv$Synonym GROUP BY Word;
UPDATE Orv$Domain SET SyncID = ID, SyncIdentifier = Identifier;
UPDATE Orv$Table SET SyncID = ID, SyncIdentifier = Identifier;
UPDATE Orv$Column SET SyncID = ID, SyncIdentifier = Identifier;
UPDATE Orv$Index SET SyncID = ID, SyncIdentifier = COALESCE(SyncIdentifier, Identifier);
UPDATE Orv$ForeignKey SET SyncID = ID, SyncIdentifier = Identifier;
UPDATE Orv$CachedQuery SET SyncID = ID;
UPDATE Orv$Table SET IsSystem = 'Y' WHERE UPPER(Identifier) STARTING WITH 'ORV$' OR UPPER(Identifier) STARTING WITH 'ODB$';
UPDATE Orv$Domain D SET IsSystem = 'Y' WHERE EXISTS (SELECT 1 FROM Orv$Column C
  JOIN Orv$Table T ON T.ID = C.Orv$Table WHERE C.Orv$Domain = D.ID AND T.IsSystem = 'Y');
UPDATE Orv$Index I SET IsSystem = 'Y' WHERE EXISTS (SELECT 1 FROM Orv$Table T
  WHERE T.ID = I.Orv$Table AND T.IsSystem = 'Y');
UPDATE Orv$CachedQuery SET IsSystem = 'Y' WHERE UPPER(Identifier) STARTING WITH 'ORV$';
UPDATE Orv$Filter SET IsSystem = 'Y' WHERE UPPER(Identifier) STARTING WITH 'ORV$';
UPDATE Orv$Domain SET Orv$CachedQuery = NULL WHERE Orv$CachedQuery IN
  (SELECT ID FROM Orv$CachedQuery WHERE Identifier LIKE 'SYS_%' AND IsGenerated = 'N');
DELETE FROM ODB$CachedQueryDependancy WHERE Orv$CachedQuery IN
  (SELECT ID FROM Orv$CachedQuery WHERE Identifier LIKE 'SYS_%' AND IsGenerated = 'N');
DELETE FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery IN
  (SELECT ID FROM Orv$CachedQuery WHERE Identifier LIKE 'SYS_%' AND IsGenerated = 'N');
DELETE FROM Orv$CachedQuery WHERE Identifier LIKE 'SYS_%' AND IsGenerated = 'N';
SET SUPPRESS_ERROR ON;
DELETE FROM Orv$Role WHERE UPPER(Identifier) = 'SYNCHRONIZATION';
DELETE FROM Orv$Role WHERE UPPER(Identifier) = 'ADMINISTRATION';
DELETE FROM Orv$Role WHERE UPPER(Identifier) = 'BOARD';
DELETE FROM Orv$Role WHERE UPPER(Identifier) = 'MANAGER';
DELETE FROM Orv$Role WHERE UPPER(Identifier) = 'SUPERVISOR';
DELETE FROM Orv$Role WHERE UPPER(Identifier) = 'EMPLOYEE';
SET SUPPRESS_ERROR OFF;

--@ script
GRANT ALL ON Orv$Attribute TO Development;
GRANT ALL ON Orv$Class TO Development;
GRANT ALL ON Orv$ClassType TO Development;
GRANT ALL ON Orv$Datatype TO Development;
GRANT ALL ON Orv$Model TO Development;
GRANT ALL ON Orv$NameGenerationRule TO Development;
GRANT ALL ON Orv$NameGenerationRuleType TO Development;
GRANT ALL ON Orv$ORW_Indicator TO Development;
GRANT ALL ON Orv$Rule TO Development;
GRANT ALL ON Orv$RuleAttribute TO Development;
GRANT ALL ON Orv$RuleType TO Development;
GRANT ALL ON Orv$RuleValue TO Development;
GRANT ALL ON Orv$SubtypeRelation TO Development;
GRANT ALL ON Orv$TrafoAction TO Development;
GRANT ALL ON Orv$TrafoActionData TO Development;
GRANT ALL ON Orv$TrafoActionType TO Development;
GRANT ALL ON Orv$TrafoType TO Development;
GRANT SELECT ON Orv$Attribute TO Application;
GRANT SELECT ON Orv$Class TO Application;
GRANT SELECT ON Orv$ClassType TO Application;
GRANT SELECT ON Orv$Datatype TO Application;
GRANT SELECT ON Orv$Model TO Application;
GRANT SELECT ON Orv$NameGenerationRule TO Application;
GRANT SELECT ON Orv$NameGenerationRuleType TO Application;
GRANT SELECT ON Orv$ORW_Indicator TO Application;
GRANT SELECT ON Orv$Rule TO Application;
GRANT SELECT ON Orv$RuleAttribute TO Application;
GRANT SELECT ON Orv$RuleType TO Application;
GRANT SELECT ON Orv$RuleValue TO Application;
GRANT SELECT ON Orv$SubtypeRelation TO Application;
GRANT SELECT ON Orv$TrafoAction TO Application;
GRANT SELECT ON Orv$TrafoActionData TO Application;
GRANT SELECT ON Orv$TrafoActionType TO Application;
GRANT SELECT ON Orv$TrafoType TO Application;
GRANT USAGE ON GENERATOR gOrv$Attribute TO Development, Application;
GRANT USAGE ON GENERATOR gOrv$Class TO Development, Application;
GRANT USAGE ON GENERATOR gOrv$NameGenerationRule TO Development, Application;
GRANT USAGE ON GENERATOR gOrv$Rule TO Development, Application;
GRANT USAGE ON GENERATOR gOrv$RuleAttribute TO Development, Application;
GRANT USAGE ON GENERATOR gOrv$RuleValue TO Development, Application;
GRANT USAGE ON GENERATOR gOrv$SubtypeRelation TO Development, Application;
GRANT USAGE ON GENERATOR gOrv$TrafoAction TO Development, Application;
GRANT USAGE ON GENERATOR gOrv$TrafoActionData TO Development, Application;
GRANT SELECT, UPDATE ON Orv$Rule TO PROCEDURE Orv$RuleNameUpdate;
GRANT SELECT ON Orv$Class TO PROCEDURE Orv$RuleNameUpdate;
GRANT SELECT, UPDATE ON Orv$Rule TO PROCEDURE Orv$RuleAttributeUpdate;
GRANT SELECT ON Orv$RuleAttribute TO PROCEDURE Orv$RuleAttributeUpdate;
GRANT EXECUTE ON PROCEDURE Orv$RuleNameUpdate TO TRIGGER taiOrv$Rule;
GRANT EXECUTE ON PROCEDURE Orv$RuleAttributeUpdate TO TRIGGER taiOrv$RuleAttribute;
GRANT EXECUTE ON PROCEDURE Orv$RuleAttributeUpdate TO TRIGGER tadOrv$RuleAttribute;
GRANT EXECUTE ON PROCEDURE Orv$RuleAttributeUpdate TO TRIGGER tauOrv$RuleAttribute;

--@ commit
