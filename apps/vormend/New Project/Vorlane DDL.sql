/*
  Vorlane system tables at meta version 34.

  Creates the domains, the rule-violation exception, the key generators, the
  system tables with their primary keys, unique constraints, indexes and
  foreign keys, the before-insert key triggers, the SQL rule engine (its
  procedures, the queue of on-commit violations and the commit trigger) and the
  triggers that keep rule names up to date.

  Run on an empty database, before "Vorlane DML.sql", "Vorlane DCL.sql" and
  "Vorlane Users.sql". Every statement creates a new object, so running the
  script a second time stops at the first object that already exists and
  changes nothing.

  Index names follow one scheme that the cache database binds by name:
  PK_<TABLE> for the primary key, FKn_<TABLE> for the foreign key on the n-th
  referencing column, UCn_<TABLE> for unique constraints and IXn_<TABLE> for
  plain indexes.

  A delete of a referenced row is refused, except where the referencing rows
  are part of it (index columns, a workflow node's settings, roles, views,
  document types, lines and diagrams, and the customised and derived settings
  of a table, column or domain: deleted with it) or only point at it (the
  lookup of a table, column or domain, and a column's own index and foreign
  key: cleared).
*/

SET SQL DIALECT 3;
SET AUTODDL ON;

/* ---------- Domains ---------- */

CREATE DOMAIN Orv$ID AS INTEGER;
CREATE DOMAIN Orv$YesNo AS CHAR(1) CHECK (VALUE IN ('Y', 'N'));
CREATE DOMAIN Orv$Identifier AS VARCHAR(31);
CREATE DOMAIN Orv$Name AS VARCHAR(80);
CREATE DOMAIN Orv$ShortName AS VARCHAR(40);
CREATE DOMAIN Orv$Description AS VARCHAR(1000);
CREATE DOMAIN Orv$Memo AS BLOB SUB_TYPE TEXT;
CREATE DOMAIN Orv$Blob AS BLOB SUB_TYPE BINARY;
CREATE DOMAIN Orv$DateTime AS TIMESTAMP;
CREATE DOMAIN Orv$ViewVersion AS INTEGER;
CREATE DOMAIN Orv$TrafoActionDataValue AS VARCHAR(80);
CREATE DOMAIN Orv$SyncTag AS CHAR(1);

/* ---------- Exception of the SQL rule engine ---------- */

CREATE EXCEPTION Orv$RuleViolation 'Business rule violated.';

/* ---------- Key generators ---------- */

CREATE GENERATOR gODB$CachedQueryDependancy;
CREATE GENERATOR gODB$ReportParam;
CREATE GENERATOR gOrv$Abbreviation;
CREATE GENERATOR gOrv$AC_Node;
CREATE GENERATOR gOrv$AC_NodeCon;
CREATE GENERATOR gOrv$AC_NodeDocumentType;
CREATE GENERATOR gOrv$AC_NodeRole;
CREATE GENERATOR gOrv$AC_NodeSetting;
CREATE GENERATOR gOrv$AC_NodeView;
CREATE GENERATOR gOrv$Announcement;
CREATE GENERATOR gOrv$Attribute;
CREATE GENERATOR gOrv$CachedQuery;
CREATE GENERATOR gOrv$CachedQueryFixedRow;
CREATE GENERATOR gOrv$Class;
CREATE GENERATOR gOrv$ClassSource;
CREATE GENERATOR gOrv$ClassSynonym;
CREATE GENERATOR gOrv$Cluster;
CREATE GENERATOR gOrv$Column;
CREATE GENERATOR gOrv$Config;
CREATE GENERATOR gOrv$DeveloperLog;
CREATE GENERATOR gOrv$Device;
CREATE GENERATOR gOrv$DevicePermission;
CREATE GENERATOR gOrv$Diagram;
CREATE GENERATOR gOrv$Dictionary;
CREATE GENERATOR gOrv$Document;
CREATE GENERATOR gOrv$DocumentTemplate;
CREATE GENERATOR gOrv$DocumentTemplateParam;
CREATE GENERATOR gOrv$Domain;
CREATE GENERATOR gOrv$Filter;
CREATE GENERATOR gOrv$FilterDef;
CREATE GENERATOR gOrv$FilterFilterColumn;
CREATE GENERATOR gOrv$FilterResultColumn;
CREATE GENERATOR gOrv$ForeignKey;
CREATE GENERATOR gOrv$Formula;
CREATE GENERATOR gOrv$Index;
CREATE GENERATOR gOrv$IndexColumn;
CREATE GENERATOR gOrv$Log;
CREATE GENERATOR gOrv$Mailattachment;
CREATE GENERATOR gOrv$Mailoutgoing;
CREATE GENERATOR gOrv$Mailrecipient;
CREATE GENERATOR gOrv$MemDB;
CREATE GENERATOR gOrv$Module;
CREATE GENERATOR gOrv$NameGenerationRule;
CREATE GENERATOR gOrv$Page;
CREATE GENERATOR gOrv$PageLocation;
CREATE GENERATOR gOrv$PageTemplate;
CREATE GENERATOR gOrv$PageTemplateParam;
CREATE GENERATOR gOrv$PageType;
CREATE GENERATOR gOrv$PageVersion;
CREATE GENERATOR gOrv$PageVersionArea;
CREATE GENERATOR gOrv$Permission;
CREATE GENERATOR gOrv$Process;
CREATE GENERATOR gOrv$ProcessDocument;
CREATE GENERATOR gOrv$ProcessFlow;
CREATE GENERATOR gOrv$ProcessProcessDocument;
CREATE GENERATOR gOrv$ProcessQuery;
CREATE GENERATOR gOrv$ProcessRole;
CREATE GENERATOR gOrv$ProcessView;
CREATE GENERATOR gOrv$RegistryKey;
CREATE GENERATOR gOrv$RegistrySection;
CREATE GENERATOR gOrv$ReportPrintOut;
CREATE GENERATOR gOrv$ReportTemplate;
CREATE GENERATOR gOrv$Role;
CREATE GENERATOR gOrv$RoleAutoOpenView;
CREATE GENERATOR gOrv$RolePermission;
CREATE GENERATOR gOrv$Rule;
CREATE GENERATOR gOrv$RuleAttribute;
CREATE GENERATOR gOrv$RuleDatabaseTrigger;
CREATE GENERATOR gOrv$RuleEnforcementLog;
CREATE GENERATOR gOrv$RuleImplementation;
CREATE GENERATOR gOrv$RuleSource;
CREATE GENERATOR gOrv$RuleTrigger;
CREATE GENERATOR gOrv$RuleValue;
CREATE GENERATOR gOrv$Source;
CREATE GENERATOR gOrv$SubtypeRelation;
CREATE GENERATOR gOrv$SyncClient;
CREATE GENERATOR gOrv$SyncClientTask;
CREATE GENERATOR gOrv$SyncClientTaskResult;
CREATE GENERATOR gOrv$SyncExclusionColumn;
CREATE GENERATOR gOrv$SyncGenerator;
CREATE GENERATOR gOrv$SyncGeneratorPool;
CREATE GENERATOR gOrv$SyncGeneratorRange;
CREATE GENERATOR gOrv$SyncLocalChange;
CREATE GENERATOR gOrv$SyncTask;
CREATE GENERATOR gOrv$Synonym;
CREATE GENERATOR gOrv$Table;
CREATE GENERATOR gOrv$TemplateReportPage;
CREATE GENERATOR gOrv$TrafoAction;
CREATE GENERATOR gOrv$TrafoActionData;
CREATE GENERATOR gOrv$TrafoIgnoreRelation;
CREATE GENERATOR gOrv$UC;
CREATE GENERATOR gOrv$UC_ExtraText;
CREATE GENERATOR gOrv$UC_Scenario;
CREATE GENERATOR gOrv$UC_ScenarioStep;
CREATE GENERATOR gOrv$User;
CREATE GENERATOR gOrv$UserAutoOpenView;
CREATE GENERATOR gOrv$UserPermission;
CREATE GENERATOR gOrv$UserRole;
CREATE GENERATOR gOrv$UserSetting;
CREATE GENERATOR gOrv$View;
CREATE GENERATOR gOrv$ViewCategory;

/* ---------- Tables ---------- */

CREATE TABLE ODB$CachedQueryDependancy (
  ID              Orv$ID NOT NULL,
  Orv$Table       Orv$ID NOT NULL,
  Orv$CachedQuery Orv$ID NOT NULL,
  CONSTRAINT PK_ODB$CACHEDQUERYDEPENDANCY PRIMARY KEY (ID)
);

CREATE TABLE ODB$DerivedColumn (
  ID                     Orv$ID NOT NULL,
  Name                   Orv$Name,
  Required               Orv$YesNo,
  CalculatedInBackground Orv$YesNo,
  IBGenerator            Orv$Identifier,
  UseGenerator           Orv$YesNo,
  RequiredWarning        Orv$YesNo,
  ShortName              Orv$ShortName,
  SuppressLookup         Orv$YesNo,
  Description            Orv$Description,
  Orv$CachedQuery        Orv$ID,
  Orv$Filter             Orv$ID,
  DisplayLength          INTEGER,
  DisplayHeight          INTEGER,
  DisplayFormat          VARCHAR(40),
  EditFormat             VARCHAR(80),
  DefaultValue           VARCHAR(80),
  Visible                Orv$YesNo,
  Orv$FilterOperator     SMALLINT,
  TabStop                Orv$YesNo,
  ReadOnly               Orv$YesNo,
  CONSTRAINT PK_ODB$DERIVEDCOLUMN PRIMARY KEY (ID)
);

CREATE TABLE ODB$DerivedDomain (
  ID                 Orv$ID NOT NULL,
  Orv$CachedQuery    Orv$ID,
  DisplayLength      INTEGER,
  DisplayHeight      INTEGER,
  DisplayFormat      VARCHAR(40),
  EditFormat         VARCHAR(80),
  DefaultValue       VARCHAR(80),
  Visible            Orv$YesNo,
  Orv$FilterOperator SMALLINT,
  TabStop            Orv$YesNo,
  Required           Orv$YesNo,
  RequiredWarning    Orv$YesNo,
  CONSTRAINT PK_ODB$DERIVEDDOMAIN PRIMARY KEY (ID)
);

CREATE TABLE ODB$DerivedTable (
  ID                   Orv$ID NOT NULL,
  Name                 Orv$Name,
  PluralName           Orv$Name,
  Orv$Language         CHAR(2),
  FullTableScanAllowed Orv$YesNo,
  Description          Orv$Description,
  Orv$Filter           Orv$ID,
  IsLookup             Orv$YesNo,
  UseGenerator         Orv$YesNo,
  Orv$CachedQuery      Orv$ID,
  CONSTRAINT PK_ODB$DERIVEDTABLE PRIMARY KEY (ID)
);

CREATE TABLE ODB$ReportParam (
  ID              Orv$ID NOT NULL,
  Identifier      Orv$Identifier NOT NULL,
  Name            Orv$Name,
  Datatype        CHAR(3),
  Required        Orv$YesNo,
  Value_          VARCHAR(255),
  Ask             Orv$YesNo,
  Orv$CachedQuery Orv$ID,
  CONSTRAINT PK_ODB$REPORTPARAM PRIMARY KEY (ID)
);

CREATE TABLE Orv$Abbreviation (
  ID           Orv$ID NOT NULL,
  Word         VARCHAR(40) NOT NULL,
  Abbreviation VARCHAR(40),
  SeqNr        INTEGER,
  CONSTRAINT PK_ORV$ABBREVIATION PRIMARY KEY (ID)
);

CREATE TABLE Orv$AC_DocumentAction (
  Code CHAR(1) NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$AC_DOCUMENTACTION PRIMARY KEY (Code)
);

CREATE TABLE Orv$AC_DocumentType (
  Code        VARCHAR(10) NOT NULL,
  Description VARCHAR(80),
  CONSTRAINT PK_ORV$AC_DOCUMENTTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$AC_InvolvementType (
  Code CHAR(2) NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$AC_INVOLVEMENTTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$AC_Node (
  ID            Orv$ID NOT NULL,
  Type_         SMALLINT NOT NULL,
  Subtype_      SMALLINT,
  Parent        INTEGER,
  Name          Orv$Name NOT NULL,
  Description   Orv$Memo,
  UseCase       Orv$ID,
  View_         Orv$ID,
  Code          Orv$Memo,
  DefaultOption INTEGER,
  CONSTRAINT PK_ORV$AC_NODE PRIMARY KEY (ID)
);

CREATE TABLE Orv$AC_NodeCon (
  ID        Orv$ID NOT NULL,
  From_     Orv$ID NOT NULL,
  To_       Orv$ID NOT NULL,
  Condition VARCHAR(255),
  CONSTRAINT PK_ORV$AC_NODECON PRIMARY KEY (ID)
);

CREATE TABLE Orv$AC_NodeDocumentType (
  ID           Orv$ID NOT NULL,
  Node         Orv$ID NOT NULL,
  DocumentType VARCHAR(10) NOT NULL,
  Action       CHAR(1),
  CONSTRAINT PK_ORV$AC_NODEDOCUMENTTYPE PRIMARY KEY (ID)
);

CREATE TABLE Orv$AC_NodeRole (
  ID          Orv$ID NOT NULL,
  Node        Orv$ID NOT NULL,
  Role_       Orv$ID NOT NULL,
  Involvement CHAR(2),
  CONSTRAINT PK_ORV$AC_NODEROLE PRIMARY KEY (ID)
);

CREATE TABLE Orv$AC_NodeSetting (
  ID     Orv$ID NOT NULL,
  Node   Orv$ID NOT NULL,
  Name   Orv$Name NOT NULL,
  Value_ VARCHAR(255),
  CONSTRAINT PK_ORV$AC_NODESETTING PRIMARY KEY (ID)
);

CREATE TABLE Orv$AC_NodeSubType (
  ID    SMALLINT NOT NULL,
  Name  VARCHAR(40) NOT NULL,
  Type_ SMALLINT,
  CONSTRAINT PK_ORV$AC_NODESUBTYPE PRIMARY KEY (ID)
);

CREATE TABLE Orv$AC_NodeType (
  ID               SMALLINT NOT NULL,
  Name             VARCHAR(40) NOT NULL,
  UseCaseFormatStr VARCHAR(255),
  CONSTRAINT PK_ORV$AC_NODETYPE PRIMARY KEY (ID)
);

CREATE TABLE Orv$AC_NodeView (
  ID    Orv$ID NOT NULL,
  Node  Orv$ID NOT NULL,
  View_ Orv$ID NOT NULL,
  CONSTRAINT PK_ORV$AC_NODEVIEW PRIMARY KEY (ID)
);

CREATE TABLE Orv$Announcement (
  ID      Orv$ID NOT NULL,
  Enabled Orv$YesNo DEFAULT 'N' NOT NULL,
  Date_   DATE NOT NULL,
  Title   VARCHAR(80),
  Text_   Orv$Memo,
  CONSTRAINT PK_ORV$ANNOUNCEMENT PRIMARY KEY (ID)
);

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
  Module             Orv$ID,
  ConstraintCode     Orv$Memo,
  ConstraintMessage  VARCHAR(255),
  CONSTRAINT PK_ORV$ATTRIBUTE PRIMARY KEY (ID)
);

CREATE TABLE Orv$CachedQuery (
  ID                  Orv$ID NOT NULL,
  Identifier          Orv$Identifier NOT NULL,
  Orv$CachedQueryType CHAR(1),
  SQL                 Orv$Memo,
  DisplayLength       INTEGER,
  AddAllowed          Orv$YesNo,
  LinkToMaster        Orv$YesNo,
  IsGenerated         Orv$YesNo DEFAULT 'N' NOT NULL,
  IsSystem            Orv$YesNo DEFAULT 'N' NOT NULL,
  SyncID              INTEGER,
  AddForm             INTEGER,
  ViewForm            INTEGER,
  Restricted          Orv$YesNo DEFAULT 'Y' NOT NULL,
  CONSTRAINT PK_ORV$CACHEDQUERY PRIMARY KEY (ID)
);

CREATE TABLE Orv$CachedQueryFixedRow (
  ID              Orv$ID NOT NULL,
  Orv$CachedQuery Orv$ID NOT NULL,
  KeyValue        VARCHAR(80) NOT NULL,
  DisplayValue    VARCHAR(80) NOT NULL,
  CONSTRAINT PK_ORV$CACHEDQUERYFIXEDROW PRIMARY KEY (ID)
);

CREATE TABLE Orv$CachedQueryType (
  Code        CHAR(1) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$CACHEDQUERYTYPE PRIMARY KEY (Code)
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
  AcceptArtificialKey Orv$YesNo,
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
  Module              Orv$ID,
  ConstraintCode      Orv$Memo,
  ConstraintMessage   VARCHAR(255),
  CONSTRAINT PK_ORV$CLASS PRIMARY KEY (ID)
);

CREATE TABLE Orv$ClassSource (
  ID      Orv$ID NOT NULL,
  Class_  Orv$ID NOT NULL,
  Source_ Orv$ID NOT NULL,
  Remark  VARCHAR(255),
  CONSTRAINT PK_ORV$CLASSSOURCE PRIMARY KEY (ID)
);

CREATE TABLE Orv$ClassSynonym (
  ID      Orv$ID NOT NULL,
  Class_  Orv$ID NOT NULL,
  Synonym VARCHAR(80) NOT NULL,
  CONSTRAINT PK_ORV$CLASSSYNONYM PRIMARY KEY (ID)
);

CREATE TABLE Orv$ClassType (
  ID   CHAR(1) NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$CLASSTYPE PRIMARY KEY (ID)
);

CREATE TABLE Orv$Cluster (
  ID           Orv$ID NOT NULL,
  Name         Orv$Name NOT NULL,
  Orv$Location VARCHAR(20) NOT NULL,
  CONSTRAINT PK_ORV$CLUSTER PRIMARY KEY (ID)
);

CREATE TABLE Orv$Column (
  ID                     Orv$ID NOT NULL,
  Orv$Table              Orv$ID NOT NULL,
  SeqNr                  INTEGER NOT NULL,
  Identifier             Orv$Identifier NOT NULL,
  Name                   Orv$Name,
  Orv$Domain             Orv$ID,
  Orv$Index              Orv$ID,
  Orv$ForeignKey         Orv$ID,
  Required               Orv$YesNo,
  CalculatedInBackground Orv$YesNo,
  IBDefaultValue         VARCHAR(255),
  IBGenerator            Orv$Identifier,
  UseGenerator           Orv$YesNo,
  RequiredWarning        Orv$YesNo,
  ShortName              Orv$ShortName,
  SuppressLookup         Orv$YesNo,
  Description            Orv$Description,
  Orv$CachedQuery        Orv$ID,
  Orv$Filter             Orv$ID,
  DisplayLength          INTEGER,
  DisplayHeight          INTEGER,
  DisplayFormat          VARCHAR(40),
  EditFormat             VARCHAR(80),
  DefaultValue           VARCHAR(80),
  Visible                Orv$YesNo,
  Orv$FilterOperator     SMALLINT,
  TabStop                Orv$YesNo,
  ReadOnly               Orv$YesNo,
  SyncID                 INTEGER,
  SyncIdentifier         Orv$Identifier,
  IsVirtual              Orv$YesNo,
  LinkedColumn           Orv$ID,
  DeltaState             CHAR(1),
  DeltaComment           Orv$Memo,
  CONSTRAINT PK_ORV$COLUMN PRIMARY KEY (ID)
);

CREATE TABLE Orv$Config (
  ID           Orv$ID NOT NULL,
  Identifier   VARCHAR(80) NOT NULL,
  Application  Orv$Identifier,
  Orv$Language CHAR(2),
  Data         Orv$Blob,
  DataType     VARCHAR(10),
  CONSTRAINT PK_ORV$CONFIG PRIMARY KEY (ID)
);

CREATE TABLE Orv$CustomColumn (
  ID                     Orv$ID NOT NULL,
  Name                   Orv$Name,
  Required               Orv$YesNo,
  CalculatedInBackground Orv$YesNo,
  IBGenerator            Orv$Identifier,
  UseGenerator           Orv$YesNo,
  RequiredWarning        Orv$YesNo,
  ShortName              Orv$ShortName,
  SuppressLookup         Orv$YesNo,
  Description            Orv$Description,
  Orv$CachedQuery        Orv$ID,
  Orv$Filter             Orv$ID,
  DisplayLength          INTEGER,
  DisplayHeight          INTEGER,
  DisplayFormat          VARCHAR(40),
  EditFormat             VARCHAR(80),
  DefaultValue           VARCHAR(80),
  Visible                Orv$YesNo,
  Orv$FilterOperator     SMALLINT,
  TabStop                Orv$YesNo,
  ReadOnly               Orv$YesNo,
  CONSTRAINT PK_ORV$CUSTOMCOLUMN PRIMARY KEY (ID)
);

CREATE TABLE Orv$CustomDomain (
  ID                 Orv$ID NOT NULL,
  Orv$CachedQuery    Orv$ID,
  DisplayLength      INTEGER,
  DisplayHeight      INTEGER,
  DisplayFormat      VARCHAR(40),
  EditFormat         VARCHAR(80),
  DefaultValue       VARCHAR(80),
  Visible            Orv$YesNo,
  Orv$FilterOperator SMALLINT,
  TabStop            Orv$YesNo,
  CONSTRAINT PK_ORV$CUSTOMDOMAIN PRIMARY KEY (ID)
);

CREATE TABLE Orv$CustomTable (
  ID                   Orv$ID NOT NULL,
  Name                 Orv$Name,
  PluralName           Orv$Name,
  Orv$Language         CHAR(2),
  FullTableScanAllowed Orv$YesNo,
  Description          Orv$Description,
  IsLookup             Orv$YesNo,
  Orv$CachedQuery      Orv$ID,
  Orv$Filter           Orv$ID,
  UseGenerator         Orv$YesNo,
  CONSTRAINT PK_ORV$CUSTOMTABLE PRIMARY KEY (ID)
);

CREATE TABLE Orv$Datatype (
  Code CHAR(3) NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$DATATYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$DeveloperLog (
  ID        Orv$ID NOT NULL,
  Datetime_ Orv$DateTime DEFAULT CURRENT_TIMESTAMP NOT NULL,
  Action_   VARCHAR(80),
  Text_     Orv$Memo,
  CONSTRAINT PK_ORV$DEVELOPERLOG PRIMARY KEY (ID)
);

CREATE TABLE Orv$Device (
  ID              Orv$ID NOT NULL,
  Identifier      Orv$Identifier NOT NULL,
  Name            Orv$Name,
  Orv$DeviceType  VARCHAR(3),
  IpNumber        VARCHAR(40),
  UNC             VARCHAR(255),
  Mobile          Orv$YesNo,
  Orv$Cluster     Orv$ID,
  Active_         Orv$YesNo,
  UseHighContrast Orv$YesNo,
  CONSTRAINT PK_ORV$DEVICE PRIMARY KEY (ID)
);

CREATE TABLE Orv$DevicePermission (
  ID             Orv$ID NOT NULL,
  Orv$Device     Orv$ID NOT NULL,
  Orv$Permission Orv$ID NOT NULL,
  CONSTRAINT PK_ORV$DEVICEPERMISSION PRIMARY KEY (ID)
);

CREATE TABLE Orv$DeviceType (
  Code        VARCHAR(3) NOT NULL,
  Description VARCHAR(40),
  CONSTRAINT PK_ORV$DEVICETYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$Diagram (
  ID              Orv$ID NOT NULL,
  Orv$DiagramType CHAR(3) NOT NULL,
  Name            Orv$Name NOT NULL,
  Data            Orv$Blob,
  AC_Node         Orv$ID,
  CONSTRAINT PK_ORV$DIAGRAM PRIMARY KEY (ID)
);

CREATE TABLE Orv$DiagramType (
  Code        CHAR(3) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$DIAGRAMTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$Dictionary (
  ID       Orv$ID NOT NULL,
  Word     VARCHAR(80) NOT NULL,
  Verified Orv$YesNo DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_ORV$DICTIONARY PRIMARY KEY (ID)
);

CREATE TABLE Orv$Document (
  ID               Orv$ID NOT NULL,
  Description      Orv$Description,
  Orv$DocumentType VARCHAR(10),
  CONSTRAINT PK_ORV$DOCUMENT PRIMARY KEY (ID)
);

CREATE TABLE Orv$DocumentTemplate (
  ID                 Orv$ID NOT NULL,
  Identifier         Orv$Identifier NOT NULL,
  Name               Orv$Name,
  Orv$ReportTemplate Orv$ID,
  EnabledExpression  VARCHAR(255),
  Description        VARCHAR(255),
  CONSTRAINT PK_ORV$DOCUMENTTEMPLATE PRIMARY KEY (ID)
);

CREATE TABLE Orv$DocumentTemplateParam (
  ID                   Orv$ID NOT NULL,
  Orv$DocumentTemplate Orv$ID NOT NULL,
  Identifier           Orv$Identifier NOT NULL,
  Expression           VARCHAR(255),
  ReadOnly             Orv$YesNo,
  CONSTRAINT PK_ORV$DOCUMENTTEMPLATEPARAM PRIMARY KEY (ID)
);

CREATE TABLE Orv$DocumentType (
  Code        VARCHAR(10) NOT NULL,
  Description VARCHAR(80) NOT NULL,
  CONSTRAINT PK_ORV$DOCUMENTTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$Domain (
  ID                  Orv$ID NOT NULL,
  Identifier          Orv$Identifier NOT NULL,
  Name                Orv$Name,
  Datatype            CHAR(3),
  Length_             INTEGER,
  Scale_              INTEGER,
  IBValidationRule    VARCHAR(1000),
  IBDefaultValue      VARCHAR(255),
  IBBlobSubtype       SMALLINT,
  IBBlobSegmentLength SMALLINT,
  Orv$CachedQuery     Orv$ID,
  DisplayLength       INTEGER,
  DisplayHeight       INTEGER,
  DisplayFormat       VARCHAR(40),
  EditFormat          VARCHAR(80),
  DefaultValue        VARCHAR(80),
  Visible             Orv$YesNo,
  Orv$FilterOperator  SMALLINT,
  TabStop             Orv$YesNo,
  Required            Orv$YesNo,
  RequiredWarning     Orv$YesNo,
  Description         Orv$Description,
  SyncID              INTEGER,
  SyncIdentifier      Orv$Identifier,
  IsSystem            Orv$YesNo DEFAULT 'N' NOT NULL,
  DeltaState          CHAR(1),
  DeltaComment        Orv$Memo,
  CONSTRAINT PK_ORV$DOMAIN PRIMARY KEY (ID)
);

CREATE TABLE Orv$Filter (
  ID                   Orv$ID NOT NULL,
  Identifier           VARCHAR(80) NOT NULL,
  Name                 Orv$Name,
  FullTableScanAllowed Orv$YesNo DEFAULT 'N' NOT NULL,
  IsSystem             Orv$YesNo DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_ORV$FILTER PRIMARY KEY (ID)
);

CREATE TABLE Orv$FilterDef (
  ID            Orv$ID NOT NULL,
  Orv$Filter    Orv$ID NOT NULL,
  SeqNr         INTEGER NOT NULL,
  Orv$Table     Orv$ID NOT NULL,
  Alias         Orv$Identifier,
  JoinedAlias   Orv$Identifier,
  JoinCondition VARCHAR(1000),
  WhereClause   VARCHAR(1000),
  CONSTRAINT PK_ORV$FILTERDEF PRIMARY KEY (ID)
);

CREATE TABLE Orv$FilterFilterColumn (
  ID                 Orv$ID NOT NULL,
  Orv$Filter         Orv$ID NOT NULL,
  SeqNr              INTEGER NOT NULL,
  Name               Orv$Name,
  Orv$Column         Orv$ID NOT NULL,
  Orv$FilterDef      Orv$ID NOT NULL,
  Orv$FilterOperator SMALLINT,
  Defaultdisplay     Orv$YesNo DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_ORV$FILTERFILTERCOLUMN PRIMARY KEY (ID)
);

CREATE TABLE Orv$FilterOperator (
  ID           SMALLINT NOT NULL,
  Description  VARCHAR(40),
  Identifier   VARCHAR(10) NOT NULL,
  HotKey       INTEGER,
  SHIFTPRESSED Orv$YesNo,
  CONSTRAINT PK_ORV$FILTEROPERATOR PRIMARY KEY (ID)
);

CREATE TABLE Orv$FilterResultColumn (
  ID            Orv$ID NOT NULL,
  Orv$Filter    Orv$ID NOT NULL,
  SeqNr         INTEGER NOT NULL,
  Name          Orv$Name,
  Orv$Column    Orv$ID NOT NULL,
  Orv$FilterDef Orv$ID NOT NULL,
  Visible       Orv$YesNo DEFAULT 'Y' NOT NULL,
  CONSTRAINT PK_ORV$FILTERRESULTCOLUMN PRIMARY KEY (ID)
);

CREATE TABLE Orv$ForeignKey (
  ID             Orv$ID NOT NULL,
  Identifier     Orv$Identifier NOT NULL,
  Orv$BaseTable  Orv$ID NOT NULL,
  Orv$BaseColumn Orv$ID NOT NULL,
  Orv$RefTable   Orv$ID NOT NULL,
  Orv$RefColumn  Orv$ID NOT NULL,
  SyncID         INTEGER,
  SyncIdentifier Orv$Identifier,
  DeltaState     CHAR(1),
  DeltaComment   Orv$Memo,
  CONSTRAINT PK_ORV$FOREIGNKEY PRIMARY KEY (ID)
);

CREATE TABLE Orv$Formula (
  ID         Orv$ID NOT NULL,
  Identifier Orv$Identifier NOT NULL,
  Formula    Orv$Memo,
  CONSTRAINT PK_ORV$FORMULA PRIMARY KEY (ID)
);

CREATE TABLE Orv$Index (
  ID             Orv$ID NOT NULL,
  Identifier     Orv$Identifier NOT NULL,
  Orv$Table      Orv$ID NOT NULL,
  Primary_       Orv$YesNo DEFAULT 'N' NOT NULL,
  Unique_        Orv$YesNo DEFAULT 'N' NOT NULL,
  NrColumns      SMALLINT,
  SyncID         INTEGER,
  SyncIdentifier Orv$Identifier,
  IsSystem       Orv$YesNo DEFAULT 'N' NOT NULL,
  SubtypeTable   Orv$ID,
  DeltaState     CHAR(1),
  DeltaComment   Orv$Memo,
  CONSTRAINT PK_ORV$INDEX PRIMARY KEY (ID)
);

CREATE TABLE Orv$IndexColumn (
  ID         Orv$ID NOT NULL,
  Orv$Index  Orv$ID NOT NULL,
  Orv$Column Orv$ID NOT NULL,
  SeqNr      SMALLINT,
  DeltaState CHAR(1),
  CONSTRAINT PK_ORV$INDEXCOLUMN PRIMARY KEY (ID)
);

CREATE TABLE Orv$Keyword (
  Keyword Orv$Identifier NOT NULL,
  CONSTRAINT PK_ORV$KEYWORD PRIMARY KEY (Keyword)
);

CREATE TABLE Orv$Language (
  Code        CHAR(2) NOT NULL,
  Description VARCHAR(40),
  CONSTRAINT PK_ORV$LANGUAGE PRIMARY KEY (Code)
);

CREATE TABLE Orv$Location (
  Code        VARCHAR(20) NOT NULL,
  Description VARCHAR(80),
  CONSTRAINT PK_ORV$LOCATION PRIMARY KEY (Code)
);

CREATE TABLE Orv$Log (
  ID        Orv$ID NOT NULL,
  Datetime_ Orv$DateTime DEFAULT CURRENT_TIMESTAMP,
  Orv$User  INTEGER,
  Orv$Table INTEGER,
  Action_   CHAR(1),
  Keyvalue  VARCHAR(80),
  Orv$View  INTEGER,
  Info      Orv$Memo,
  CONSTRAINT PK_ORV$LOG PRIMARY KEY (ID)
);

CREATE TABLE Orv$Mailattachment (
  ID           Orv$ID NOT NULL,
  Mailoutgoing Orv$ID NOT NULL,
  Filename     VARCHAR(255),
  Data_        Orv$Blob,
  CONSTRAINT PK_ORV$MAILATTACHMENT PRIMARY KEY (ID)
);

CREATE TABLE Orv$Mailoutgoing (
  ID                 Orv$ID NOT NULL,
  Subject            VARCHAR(100),
  Sender             VARCHAR(100),
  Body               Orv$Memo,
  DateTime_Insertion Orv$DateTime DEFAULT CURRENT_TIMESTAMP,
  DateTime_Sent      Orv$DateTime,
  CONSTRAINT PK_ORV$MAILOUTGOING PRIMARY KEY (ID)
);

CREATE TABLE Orv$Mailrecipient (
  ID                      Orv$ID NOT NULL,
  Mailoutgoing            Orv$ID NOT NULL,
  Recipient               VARCHAR(100) NOT NULL,
  Orv$MailRecipientStatus VARCHAR(10),
  CONSTRAINT PK_ORV$MAILRECIPIENT PRIMARY KEY (ID)
);

CREATE TABLE Orv$MailRecipientStatus (
  Code        VARCHAR(10) NOT NULL,
  Description VARCHAR(40),
  CONSTRAINT PK_ORV$MAILRECIPIENTSTATUS PRIMARY KEY (Code)
);

CREATE TABLE Orv$MemDB (
  ID         Orv$ID NOT NULL,
  Version    Orv$DateTime NOT NULL,
  Identifier Orv$Identifier NOT NULL,
  Data       Orv$Blob,
  Digest     VARCHAR(64),
  CONSTRAINT PK_ORV$MEMDB PRIMARY KEY (ID)
);

CREATE TABLE Orv$Model (
  ID   Orv$ID NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$MODEL PRIMARY KEY (ID)
);

CREATE TABLE Orv$Module (
  ID   Orv$ID NOT NULL,
  Name Orv$Name NOT NULL,
  CONSTRAINT PK_ORV$MODULE PRIMARY KEY (ID)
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

CREATE TABLE Orv$Page (
  ID                 Orv$ID NOT NULL,
  Orv$Document       Orv$ID NOT NULL,
  SeqNr              INTEGER NOT NULL,
  Orv$PageLocation   Orv$ID,
  Data               Orv$Blob,
  DataType           VARCHAR(100) NOT NULL,
  Orv$PageVersion    Orv$ID,
  NeedsUserAttention Orv$YesNo,
  Maintainer         Orv$ID,
  Filename           VARCHAR(255),
  CONSTRAINT PK_ORV$PAGE PRIMARY KEY (ID)
);

CREATE TABLE Orv$PageLocation (
  ID               Orv$ID NOT NULL,
  PageLocationType CHAR(1) NOT NULL,
  FileRoot         VARCHAR(255),
  Name             Orv$Name,
  CONSTRAINT PK_ORV$PAGELOCATION PRIMARY KEY (ID)
);

CREATE TABLE Orv$PageTemplate (
  ID                    Orv$ID NOT NULL,
  Identifier            Orv$Identifier NOT NULL,
  Orv$PageVersion       Orv$ID,
  DateTime_Insertion    Orv$DateTime DEFAULT CURRENT_TIMESTAMP,
  DateTime_Modification Orv$DateTime,
  PrepareMethod         VARCHAR(40),
  Data                  Orv$Blob,
  CONSTRAINT PK_ORV$PAGETEMPLATE PRIMARY KEY (ID)
);

CREATE TABLE Orv$PageTemplateParam (
  ID                Orv$ID NOT NULL,
  Orv$PageTemplate  Orv$ID NOT NULL,
  SeqNr             INTEGER,
  Identifier        Orv$Identifier NOT NULL,
  Name              Orv$Name,
  DefaultExpression VARCHAR(255),
  AskExpression     VARCHAR(255),
  Datatype          CHAR(3),
  Required          Orv$YesNo,
  Orv$CachedQuery   Orv$ID,
  CONSTRAINT PK_ORV$PAGETEMPLATEPARAM PRIMARY KEY (ID)
);

CREATE TABLE Orv$PageType (
  ID               Orv$ID NOT NULL,
  Orv$DocumentType VARCHAR(10),
  Name             Orv$Name NOT NULL,
  ProcessMethod    VARCHAR(40),
  CONSTRAINT PK_ORV$PAGETYPE PRIMARY KEY (ID)
);

CREATE TABLE Orv$PageVersion (
  ID                 Orv$ID NOT NULL,
  Orv$PageType       Orv$ID NOT NULL,
  SeqNr              INTEGER,
  NeedsUserAttention Orv$YesNo,
  VerticalPosOnShow  INTEGER,
  CONSTRAINT PK_ORV$PAGEVERSION PRIMARY KEY (ID)
);

CREATE TABLE Orv$PageVersionArea (
  ID                    Orv$ID NOT NULL,
  Orv$PageVersion       Orv$ID NOT NULL,
  LeftMM                NUMERIC(9,2),
  TopMM                 NUMERIC(9,2),
  RightMM               NUMERIC(9,2),
  BottomMM              NUMERIC(9,2),
  BlackPixelThreshold   INTEGER,
  FailOnExceedThreshold Orv$YesNo,
  Description           VARCHAR(255),
  CONSTRAINT PK_ORV$PAGEVERSIONAREA PRIMARY KEY (ID)
);

CREATE TABLE Orv$PaperType (
  Code        VARCHAR(10) NOT NULL,
  Description VARCHAR(40),
  CONSTRAINT PK_ORV$PAPERTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$Permission (
  ID         Orv$ID NOT NULL,
  Identifier Orv$Identifier NOT NULL,
  CONSTRAINT PK_ORV$PERMISSION PRIMARY KEY (ID)
);

CREATE TABLE Orv$Process (
  ID                      Orv$ID NOT NULL,
  Name                    Orv$Name NOT NULL,
  DateTime_Insertion      Orv$DateTime DEFAULT CURRENT_TIMESTAMP,
  DateTime_Modification   Orv$DateTime,
  DescriptionTiming       Orv$Memo,
  DescriptionActions      Orv$Memo,
  DescriptionApplication  Orv$Memo,
  DescriptionExceptions   Orv$Memo,
  DescriptionOrganisation Orv$Memo,
  DescriptionTechnical    Orv$Memo,
  DescriptionRemarks      Orv$Memo,
  CONSTRAINT PK_ORV$PROCESS PRIMARY KEY (ID)
);

CREATE TABLE Orv$ProcessDocument (
  ID                 Orv$ID NOT NULL,
  Identifier         Orv$Identifier,
  Name               Orv$Name NOT NULL,
  Description        VARCHAR(255),
  Orv$ReportTemplate Orv$ID,
  CONSTRAINT PK_ORV$PROCESSDOCUMENT PRIMARY KEY (ID)
);

CREATE TABLE Orv$ProcessFlow (
  ID              Orv$ID NOT NULL,
  Orv$FromProcess Orv$ID NOT NULL,
  Condition       VARCHAR(255),
  Orv$ToProcess   Orv$ID,
  ToDescription   VARCHAR(255),
  Description     Orv$Description,
  CONSTRAINT PK_ORV$PROCESSFLOW PRIMARY KEY (ID)
);

CREATE TABLE Orv$ProcessProcessDocument (
  ID                  Orv$ID NOT NULL,
  Orv$Process         Orv$ID NOT NULL,
  Orv$ProcessDocument Orv$ID NOT NULL,
  IsUsed              Orv$YesNo,
  IsProduced          Orv$YesNo,
  IsTemp              Orv$YesNo,
  CONSTRAINT PK_ORV$PROCESSPROCESSDOCUMENT PRIMARY KEY (ID)
);

CREATE TABLE Orv$ProcessQuery (
  ID                   Orv$ID NOT NULL,
  Orv$Process          Orv$ID NOT NULL,
  Orv$ProcessQueryType CHAR(1),
  Description          VARCHAR(255),
  CONSTRAINT PK_ORV$PROCESSQUERY PRIMARY KEY (ID)
);

CREATE TABLE Orv$ProcessQueryType (
  Code        CHAR(1) NOT NULL,
  Description VARCHAR(40),
  CONSTRAINT PK_ORV$PROCESSQUERYTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$ProcessRole (
  ID            Orv$ID NOT NULL,
  Orv$Process   Orv$ID NOT NULL,
  Orv$Role      Orv$ID NOT NULL,
  IsAuthorized  Orv$YesNo,
  IsResponsible Orv$YesNo,
  IsTask        Orv$YesNo,
  CONSTRAINT PK_ORV$PROCESSROLE PRIMARY KEY (ID)
);

CREATE TABLE Orv$ProcessView (
  ID          Orv$ID NOT NULL,
  Orv$Process Orv$ID NOT NULL,
  Orv$View    Orv$ID NOT NULL,
  CONSTRAINT PK_ORV$PROCESSVIEW PRIMARY KEY (ID)
);

CREATE TABLE Orv$RegistryKey (
  ID                  Orv$ID NOT NULL,
  Orv$RegistrySection Orv$ID NOT NULL,
  Name                Orv$Name NOT NULL,
  Value1              VARCHAR(20) DEFAULT '-' NOT NULL,
  Value2              VARCHAR(255),
  Orv$Sync            CHAR(1),
  CONSTRAINT PK_ORV$REGISTRYKEY PRIMARY KEY (ID)
);

CREATE TABLE Orv$RegistrySection (
  ID     Orv$ID NOT NULL,
  Name   Orv$Name NOT NULL,
  IsLive Orv$YesNo,
  CONSTRAINT PK_ORV$REGISTRYSECTION PRIMARY KEY (ID)
);

CREATE TABLE Orv$ReportPrintOut (
  ID                 Orv$ID NOT NULL,
  Orv$User           Orv$ID NOT NULL,
  Name               VARCHAR(60) NOT NULL,
  Data               Orv$Blob,
  DeferredPrint      Orv$YesNo DEFAULT 'N' NOT NULL,
  DateTime_Insertion Orv$DateTime DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT PK_ORV$REPORTPRINTOUT PRIMARY KEY (ID)
);

CREATE TABLE Orv$ReportTemplate (
  ID                Orv$ID NOT NULL,
  Identifier        Orv$Identifier NOT NULL,
  Name              Orv$Name,
  Orv$DocumentType  VARCHAR(10),
  EnabledExpression VARCHAR(255),
  Description       VARCHAR(255),
  NrOfCopies        SMALLINT,
  CONSTRAINT PK_ORV$REPORTTEMPLATE PRIMARY KEY (ID)
);

CREATE TABLE Orv$Role (
  ID         Orv$ID NOT NULL,
  Identifier Orv$Identifier NOT NULL,
  Name       Orv$Name,
  Rank       INTEGER,
  CONSTRAINT PK_ORV$ROLE PRIMARY KEY (ID)
);

CREATE TABLE Orv$RoleAutoOpenView (
  ID       Orv$ID NOT NULL,
  Orv$Role Orv$ID NOT NULL,
  Orv$View Orv$ID NOT NULL,
  SeqNr    INTEGER,
  CONSTRAINT PK_ORV$ROLEAUTOOPENVIEW PRIMARY KEY (ID)
);

CREATE TABLE Orv$RolePermission (
  ID             Orv$ID NOT NULL,
  Orv$Role       Orv$ID NOT NULL,
  Orv$Permission Orv$ID NOT NULL,
  IsGenerated    Orv$YesNo DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_ORV$ROLEPERMISSION PRIMARY KEY (ID)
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
  IsImplemented  Orv$YesNo DEFAULT 'N' NOT NULL,
  Attribute_     Orv$ID,
  PseudoCode     Orv$Memo,
  Examples       Orv$Memo,
  Behavior       CHAR(1),
  SQL            Orv$Memo,
  Enforce        CHAR(1),
  SQL_Derived    Orv$Memo,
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

CREATE TABLE Orv$RuleBehavior (
  Code        CHAR(1) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$RULEBEHAVIOR PRIMARY KEY (Code)
);

CREATE TABLE Orv$RuleDatabaseTrigger (
  ID                  Orv$ID NOT NULL,
  Rule_               Orv$ID NOT NULL,
  Class_              Orv$ID NOT NULL,
  Type_               SMALLINT NOT NULL,
  WhereClause         VARCHAR(1000),
  WhereClause_Derived VARCHAR(1000),
  CONSTRAINT PK_ORV$RULEDATABASETRIGGER PRIMARY KEY (ID)
);

CREATE TABLE Orv$RuleDatabaseTriggerType (
  ID   SMALLINT NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$RULEDATABASETRIGGERTYPE PRIMARY KEY (ID)
);

CREATE TABLE Orv$RuleEnforcement (
  Code        CHAR(1) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$RULEENFORCEMENT PRIMARY KEY (Code)
);

CREATE TABLE Orv$RuleEnforcementLog (
  ID        Orv$ID NOT NULL,
  Rule_     INTEGER NOT NULL,
  SQL       Orv$Memo,
  DateTime_ Orv$DateTime DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT PK_ORV$RULEENFORCEMENTLOG PRIMARY KEY (ID)
);

CREATE TABLE Orv$RuleImplementation (
  ID        Orv$ID NOT NULL,
  Rule_     Orv$ID NOT NULL,
  View_     Orv$ID NOT NULL,
  StartLine INTEGER NOT NULL,
  CONSTRAINT PK_ORV$RULEIMPLEMENTATION PRIMARY KEY (ID)
);

CREATE TABLE Orv$RuleSource (
  ID      Orv$ID NOT NULL,
  Rule_   Orv$ID NOT NULL,
  Source_ Orv$ID NOT NULL,
  Remark  VARCHAR(255),
  CONSTRAINT PK_ORV$RULESOURCE PRIMARY KEY (ID)
);

CREATE GLOBAL TEMPORARY TABLE Orv$RuleToEnforce (
  Rule_ INTEGER NOT NULL,
  SQL   VARCHAR(8000)
) ON COMMIT DELETE ROWS;

CREATE TABLE Orv$RuleTrigger (
  ID                  Orv$ID NOT NULL,
  Rule_               Orv$ID NOT NULL,
  Orv$RuleTriggerType Orv$ID NOT NULL,
  CONSTRAINT PK_ORV$RULETRIGGER PRIMARY KEY (ID)
);

CREATE TABLE Orv$RuleTriggerType (
  ID   Orv$ID NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$RULETRIGGERTYPE PRIMARY KEY (ID)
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

CREATE TABLE Orv$Source (
  ID          Orv$ID NOT NULL,
  Name        Orv$Name NOT NULL,
  Description Orv$Memo,
  CONSTRAINT PK_ORV$SOURCE PRIMARY KEY (ID)
);

CREATE TABLE Orv$SubtypeRelation (
  ID         Orv$ID NOT NULL,
  Subtype_   Orv$ID NOT NULL,
  Supertype_ Orv$ID NOT NULL,
  CONSTRAINT PK_ORV$SUBTYPERELATION PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncClient (
  ID   Orv$ID NOT NULL,
  Name Orv$Name NOT NULL,
  CONSTRAINT PK_ORV$SYNCCLIENT PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncClientTask (
  ID                Orv$ID NOT NULL,
  Orv$SyncClient    Orv$ID NOT NULL,
  Orv$SyncTask      Orv$ID NOT NULL,
  DateTime_Executed Orv$DateTime,
  CONSTRAINT PK_ORV$SYNCCLIENTTASK PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncClientTaskResult (
  ID                 Orv$ID NOT NULL,
  Orv$SyncClientTask Orv$ID NOT NULL,
  Data               Orv$Blob,
  CONSTRAINT PK_ORV$SYNCCLIENTTASKRESULT PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncExclusionColumn (
  ID      Orv$ID NOT NULL,
  Table_  Orv$Identifier NOT NULL,
  Column_ Orv$Identifier NOT NULL,
  CONSTRAINT PK_ORV$SYNCEXCLUSIONCOLUMN PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncGenerator (
  ID         Orv$ID NOT NULL,
  Generator_ Orv$Identifier NOT NULL,
  Table_     Orv$Identifier NOT NULL,
  CONSTRAINT PK_ORV$SYNCGENERATOR PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncGeneratorPool (
  ID                Orv$ID NOT NULL,
  Orv$SyncGenerator Orv$ID NOT NULL,
  Start_            INTEGER NOT NULL,
  End_              INTEGER NOT NULL,
  Margin            INTEGER,
  CONSTRAINT PK_ORV$SYNCGENERATORPOOL PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncGeneratorRange (
  ID                Orv$ID NOT NULL,
  Orv$SyncGenerator Orv$ID NOT NULL,
  Orv$SyncClient    Orv$ID,
  Start_            INTEGER,
  End_              INTEGER,
  CONSTRAINT PK_ORV$SYNCGENERATORRANGE PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncLocalChange (
  ID        Orv$ID NOT NULL,
  Table_    Orv$Identifier NOT NULL,
  Key_      VARCHAR(80) NOT NULL,
  Action_   CHAR(1) NOT NULL,
  DateTime_ Orv$DateTime DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT PK_ORV$SYNCLOCALCHANGE PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncTask (
  ID               Orv$ID NOT NULL,
  Orv$SyncTaskType CHAR(3) NOT NULL,
  Data             Orv$Blob,
  Name             Orv$Name,
  CONSTRAINT PK_ORV$SYNCTASK PRIMARY KEY (ID)
);

CREATE TABLE Orv$SyncTaskType (
  Code        CHAR(3) NOT NULL,
  Description VARCHAR(40),
  CONSTRAINT PK_ORV$SYNCTASKTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$Synonym (
  ID      Orv$ID NOT NULL,
  Word    VARCHAR(40) NOT NULL,
  Synonym VARCHAR(40),
  SeqNr   INTEGER,
  CONSTRAINT PK_ORV$SYNONYM PRIMARY KEY (ID)
);

CREATE TABLE Orv$Table (
  ID                   Orv$ID NOT NULL,
  Identifier           Orv$Identifier NOT NULL,
  Name                 Orv$Name,
  PluralName           Orv$Name,
  Orv$Language         CHAR(2),
  FullTableScanAllowed Orv$YesNo,
  Description          Orv$Description,
  IsLookup             Orv$YesNo,
  IsVirtual            Orv$YesNo DEFAULT 'N' NOT NULL,
  IsSystem             Orv$YesNo DEFAULT 'N' NOT NULL,
  UseGenerator         Orv$YesNo,
  Orv$CachedQuery      Orv$ID,
  Orv$Filter           Orv$ID,
  SuperType_           Orv$ID,
  SyncID               INTEGER,
  SyncIdentifier       Orv$Identifier,
  DeltaState           CHAR(1),
  DeltaComment         Orv$Memo,
  CONSTRAINT PK_ORV$TABLE PRIMARY KEY (ID)
);

CREATE TABLE Orv$TemplateReportPage (
  ID                   Orv$ID NOT NULL,
  Orv$ReportTemplate   Orv$ID NOT NULL,
  Orv$PageTemplate     Orv$ID NOT NULL,
  SeqNr                INTEGER,
  PaperExpression      VARCHAR(255),
  PrinterExpression    VARCHAR(255),
  EnabledExpression    VARCHAR(255),
  NrOfCopiesExpression VARCHAR(255),
  CONSTRAINT PK_ORV$TEMPLATEREPORTPAGE PRIMARY KEY (ID)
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
  Value_  Orv$TrafoActionDataValue,
  CONSTRAINT PK_ORV$TRAFOACTIONDATA PRIMARY KEY (ID)
);

CREATE TABLE Orv$TrafoActionType (
  Code        VARCHAR(20) NOT NULL,
  Description VARCHAR(80) NOT NULL,
  CONSTRAINT PK_ORV$TRAFOACTIONTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$TrafoIgnoreRelation (
  ID         Orv$ID NOT NULL,
  Identifier Orv$Identifier NOT NULL,
  CONSTRAINT PK_ORV$TRAFOIGNORERELATION PRIMARY KEY (ID)
);

CREATE TABLE Orv$TrafoType (
  Code        VARCHAR(10) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$TRAFOTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$UC (
  ID     Orv$ID NOT NULL,
  Level_ SMALLINT,
  Name   Orv$Name NOT NULL,
  SeqNr  INTEGER,
  CONSTRAINT PK_ORV$UC PRIMARY KEY (ID)
);

CREATE TABLE Orv$UC_ExtraText (
  ID      Orv$ID NOT NULL,
  UseCase Orv$ID NOT NULL,
  Type_   SMALLINT NOT NULL,
  Text    Orv$Memo,
  CONSTRAINT PK_ORV$UC_EXTRATEXT PRIMARY KEY (ID)
);

CREATE TABLE Orv$UC_ExtraTextType (
  ID   SMALLINT NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$UC_EXTRATEXTTYPE PRIMARY KEY (ID)
);

CREATE TABLE Orv$UC_Level (
  ID   SMALLINT NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$UC_LEVEL PRIMARY KEY (ID)
);

CREATE TABLE Orv$UC_Scenario (
  ID         Orv$ID NOT NULL,
  SeqNr      INTEGER NOT NULL,
  Type_      CHAR(2) NOT NULL,
  UseCase    Orv$ID NOT NULL,
  Condition  VARCHAR(255),
  BranchStep Orv$ID,
  CONSTRAINT PK_ORV$UC_SCENARIO PRIMARY KEY (ID)
);

CREATE TABLE Orv$UC_ScenarioStep (
  ID          Orv$ID NOT NULL,
  Scenario    Orv$ID NOT NULL,
  SeqNr       INTEGER NOT NULL,
  Description Orv$Description,
  CONSTRAINT PK_ORV$UC_SCENARIOSTEP PRIMARY KEY (ID)
);

CREATE TABLE Orv$UC_ScenarioType (
  Code CHAR(2) NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$UC_SCENARIOTYPE PRIMARY KEY (Code)
);

CREATE TABLE Orv$User (
  ID        Orv$ID NOT NULL,
  LoginName Orv$Identifier NOT NULL,
  Name      Orv$Name,
  Password_ Orv$Identifier,
  Blocked   Orv$YesNo DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_ORV$USER PRIMARY KEY (ID)
);

CREATE TABLE Orv$UserAutoOpenView (
  ID       Orv$ID NOT NULL,
  Orv$User Orv$ID NOT NULL,
  Orv$View Orv$ID NOT NULL,
  SeqNr    INTEGER,
  CONSTRAINT PK_ORV$USERAUTOOPENVIEW PRIMARY KEY (ID)
);

CREATE TABLE Orv$UserPermission (
  ID             Orv$ID NOT NULL,
  Orv$User       Orv$ID NOT NULL,
  Orv$Permission Orv$ID NOT NULL,
  CONSTRAINT PK_ORV$USERPERMISSION PRIMARY KEY (ID)
);

CREATE TABLE Orv$UserRole (
  ID       Orv$ID NOT NULL,
  Orv$User Orv$ID NOT NULL,
  Orv$Role Orv$ID NOT NULL,
  CONSTRAINT PK_ORV$USERROLE PRIMARY KEY (ID)
);

CREATE TABLE Orv$UserSetting (
  ID       Orv$ID NOT NULL,
  Orv$User Orv$ID NOT NULL,
  Name     Orv$Name NOT NULL,
  Value_   VARCHAR(1000),
  CONSTRAINT PK_ORV$USERSETTING PRIMARY KEY (ID)
);

CREATE TABLE Orv$View (
  ID                    Orv$ID NOT NULL,
  Orv$ViewType          CHAR(4) NOT NULL,
  Identifier            Orv$Identifier NOT NULL,
  Name                  Orv$Name,
  IsIndependent         Orv$YesNo,
  Orv$Permission        Orv$ID,
  ViewScript            Orv$Memo,
  CodeScript            Orv$Memo,
  ViewCodeScript        Orv$Memo,
  BinaryCode            Orv$Blob,
  Version_              Orv$ViewVersion,
  DateTime_Insertion    Orv$DateTime DEFAULT CURRENT_TIMESTAMP,
  DateTime_Modification Orv$DateTime,
  Orv$ViewCategory      Orv$ID,
  IsSystem              Orv$YesNo DEFAULT 'N' NOT NULL,
  IsGenerated           Orv$YesNo DEFAULT 'N' NOT NULL,
  IsHidden              Orv$YesNo DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_ORV$VIEW PRIMARY KEY (ID)
);

CREATE TABLE Orv$ViewCategory (
  ID               Orv$ID NOT NULL,
  Identifier       Orv$Identifier NOT NULL,
  Expand           Orv$YesNo DEFAULT 'N' NOT NULL,
  Orv$ViewCategory Orv$ID,
  IsSystem         Orv$YesNo DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_ORV$VIEWCATEGORY PRIMARY KEY (ID)
);

CREATE TABLE Orv$ViewType (
  Code        CHAR(4) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$VIEWTYPE PRIMARY KEY (Code)
);

/* ---------- Unique constraints ---------- */

ALTER TABLE ODB$CachedQueryDependancy ADD CONSTRAINT UC1_ODB$CACHEDQUERYDEPENDANCY UNIQUE (Orv$Table, Orv$CachedQuery);
ALTER TABLE ODB$ReportParam ADD CONSTRAINT UC1_ODB$REPORTPARAM UNIQUE (Identifier);
ALTER TABLE Orv$Abbreviation ADD CONSTRAINT UC1_ORV$ABBREVIATION UNIQUE (Word);
ALTER TABLE Orv$AC_NodeRole ADD CONSTRAINT UC1_ORV$AC_NODEROLE UNIQUE (Node, Role_);
ALTER TABLE Orv$AC_NodeSetting ADD CONSTRAINT UC1_ORV$AC_NODESETTING UNIQUE (Node, Name);
ALTER TABLE Orv$AC_NodeView ADD CONSTRAINT UC1_ORV$AC_NODEVIEW UNIQUE (Node, View_);
ALTER TABLE Orv$Attribute ADD CONSTRAINT UC1_ORV$ATTRIBUTE UNIQUE (PartOf, Name);
ALTER TABLE Orv$Attribute ADD CONSTRAINT UC2_ORV$ATTRIBUTE UNIQUE (PartOf, Identifier);
ALTER TABLE Orv$CachedQueryFixedRow ADD CONSTRAINT UC1_ORV$CACHEDQUERYFIXEDROW UNIQUE (Orv$CachedQuery, KeyValue);
ALTER TABLE Orv$Class ADD CONSTRAINT UC1_ORV$CLASS UNIQUE (Model_, Type_, Name);
ALTER TABLE Orv$Class ADD CONSTRAINT UC2_ORV$CLASS UNIQUE (Model_, SyncID);
ALTER TABLE Orv$Class ADD CONSTRAINT UC3_ORV$CLASS UNIQUE (Model_, Type_, Identifier);
ALTER TABLE Orv$Cluster ADD CONSTRAINT UC1_ORV$CLUSTER UNIQUE (Name);
ALTER TABLE Orv$Column ADD CONSTRAINT UC1_ORV$COLUMN UNIQUE (Orv$Table, Identifier);
ALTER TABLE Orv$Column ADD CONSTRAINT UC2_ORV$COLUMN UNIQUE (Orv$Table, Name);
ALTER TABLE Orv$Config ADD CONSTRAINT UC1_ORV$CONFIG UNIQUE (Identifier, Application, Orv$Language);
ALTER TABLE Orv$Device ADD CONSTRAINT UC1_ORV$DEVICE UNIQUE (Identifier);
ALTER TABLE Orv$DevicePermission ADD CONSTRAINT UC1_ORV$DEVICEPERMISSION UNIQUE (Orv$Device, Orv$Permission);
ALTER TABLE Orv$Diagram ADD CONSTRAINT UC1_ORV$DIAGRAM UNIQUE (Orv$DiagramType, Name, AC_Node);
ALTER TABLE Orv$Dictionary ADD CONSTRAINT UC1_ORV$DICTIONARY UNIQUE (Word);
ALTER TABLE Orv$DocumentTemplate ADD CONSTRAINT UC1_ORV$DOCUMENTTEMPLATE UNIQUE (Name);
ALTER TABLE Orv$DocumentTemplate ADD CONSTRAINT UC2_ORV$DOCUMENTTEMPLATE UNIQUE (Identifier);
ALTER TABLE Orv$DocumentType ADD CONSTRAINT UC1_ORV$DOCUMENTTYPE UNIQUE (Description);
ALTER TABLE Orv$Domain ADD CONSTRAINT UC1_ORV$DOMAIN UNIQUE (Identifier);
ALTER TABLE Orv$Filter ADD CONSTRAINT UC1_ORV$FILTER UNIQUE (Identifier);
ALTER TABLE Orv$FilterDef ADD CONSTRAINT UC1_ORV$FILTERDEF UNIQUE (Orv$Filter, Alias);
ALTER TABLE Orv$FilterOperator ADD CONSTRAINT UC1_ORV$FILTEROPERATOR UNIQUE (Identifier);
ALTER TABLE Orv$Formula ADD CONSTRAINT UC1_ORV$FORMULA UNIQUE (Identifier);
ALTER TABLE Orv$IndexColumn ADD CONSTRAINT UC1_ORV$INDEXCOLUMN UNIQUE (Orv$Index, Orv$Column);
ALTER TABLE Orv$Module ADD CONSTRAINT UC1_ORV$MODULE UNIQUE (Name);
ALTER TABLE Orv$NameGenerationRule ADD CONSTRAINT UC1_ORV$NAMEGENERATIONRULE UNIQUE (Type_, OldText);
ALTER TABLE Orv$Page ADD CONSTRAINT UC1_ORV$PAGE UNIQUE (Orv$Document, SeqNr);
ALTER TABLE Orv$PageTemplate ADD CONSTRAINT UC1_ORV$PAGETEMPLATE UNIQUE (Identifier);
ALTER TABLE Orv$PageType ADD CONSTRAINT UC1_ORV$PAGETYPE UNIQUE (Name);
ALTER TABLE Orv$Permission ADD CONSTRAINT UC1_ORV$PERMISSION UNIQUE (Identifier);
ALTER TABLE Orv$Process ADD CONSTRAINT UC1_ORV$PROCESS UNIQUE (Name);
ALTER TABLE Orv$RegistryKey ADD CONSTRAINT UC1_ORV$REGISTRYKEY UNIQUE (Orv$RegistrySection, Name, Value1);
ALTER TABLE Orv$RegistrySection ADD CONSTRAINT UC1_ORV$REGISTRYSECTION UNIQUE (Name);
ALTER TABLE Orv$ReportTemplate ADD CONSTRAINT UC1_ORV$REPORTTEMPLATE UNIQUE (Name);
ALTER TABLE Orv$ReportTemplate ADD CONSTRAINT UC2_ORV$REPORTTEMPLATE UNIQUE (Identifier);
ALTER TABLE Orv$Role ADD CONSTRAINT UC1_ORV$ROLE UNIQUE (Identifier);
ALTER TABLE Orv$Role ADD CONSTRAINT UC2_ORV$ROLE UNIQUE (Name);
ALTER TABLE Orv$RoleAutoOpenView ADD CONSTRAINT UC1_ORV$ROLEAUTOOPENVIEW UNIQUE (Orv$Role, Orv$View);
ALTER TABLE Orv$RolePermission ADD CONSTRAINT UC1_ORV$ROLEPERMISSION UNIQUE (Orv$Role, Orv$Permission);
ALTER TABLE Orv$RuleAttribute ADD CONSTRAINT UC1_ORV$RULEATTRIBUTE UNIQUE (Rule_, Attribute_);
ALTER TABLE Orv$RuleImplementation ADD CONSTRAINT UC1_ORV$RULEIMPLEMENTATION UNIQUE (Rule_, View_, StartLine);
ALTER TABLE Orv$RuleValue ADD CONSTRAINT UC1_ORV$RULEVALUE UNIQUE (Rule_, KeyValue);
ALTER TABLE Orv$SubtypeRelation ADD CONSTRAINT UC1_ORV$SUBTYPERELATION UNIQUE (Subtype_, Supertype_);
ALTER TABLE Orv$SyncExclusionColumn ADD CONSTRAINT UC1_ORV$SYNCEXCLUSIONCOLUMN UNIQUE (Table_, Column_);
ALTER TABLE Orv$SyncGenerator ADD CONSTRAINT UC1_ORV$SYNCGENERATOR UNIQUE (Table_);
ALTER TABLE Orv$Table ADD CONSTRAINT UC1_ORV$TABLE UNIQUE (Identifier);
ALTER TABLE Orv$TrafoIgnoreRelation ADD CONSTRAINT UC1_ORV$TRAFOIGNORERELATION UNIQUE (Identifier);
ALTER TABLE Orv$User ADD CONSTRAINT UC1_ORV$USER UNIQUE (LoginName);
ALTER TABLE Orv$UserAutoOpenView ADD CONSTRAINT UC1_ORV$USERAUTOOPENVIEW UNIQUE (Orv$User, Orv$View);
ALTER TABLE Orv$UserPermission ADD CONSTRAINT UC1_ORV$USERPERMISSION UNIQUE (Orv$User, Orv$Permission);
ALTER TABLE Orv$UserRole ADD CONSTRAINT UC1_ORV$USERROLE UNIQUE (Orv$User, Orv$Role);
ALTER TABLE Orv$UserSetting ADD CONSTRAINT UC1_ORV$USERSETTING UNIQUE (Orv$User, Name);
ALTER TABLE Orv$View ADD CONSTRAINT UC1_ORV$VIEW UNIQUE (Orv$ViewType, Identifier);

/* ---------- Indexes ---------- */

CREATE INDEX IX1_ODB$DERIVEDTABLE ON ODB$DerivedTable (Name);
CREATE INDEX IX1_ORV$ANNOUNCEMENT ON Orv$Announcement (Date_);
CREATE UNIQUE INDEX IX1_ORV$CACHEDQUERY ON Orv$CachedQuery (Identifier);
CREATE INDEX IX1_ORV$COLUMN ON Orv$Column (Orv$Table);
CREATE INDEX IX2_ORV$COLUMN ON Orv$Column (Orv$Table, SeqNr);
CREATE INDEX IX1_ORV$FILTERDEF ON Orv$FilterDef (Orv$Filter, SeqNr);
CREATE INDEX IX1_ORV$FILTERFILTERCOLUMN ON Orv$FilterFilterColumn (Orv$Filter, SeqNr);
CREATE INDEX IX1_ORV$FILTERRESULTCOLUMN ON Orv$FilterResultColumn (Orv$Filter, SeqNr);
CREATE INDEX IX1_ORV$FOREIGNKEY ON Orv$ForeignKey (Identifier);
CREATE INDEX IX1_ORV$INDEX ON Orv$Index (Identifier);
CREATE INDEX IX1_ORV$LOG ON Orv$Log (Datetime_);
CREATE INDEX IX1_ORV$MEMDB ON Orv$MemDB (Identifier, Version);
CREATE INDEX IX1_ORV$PAGETEMPLATEPARAM ON Orv$PageTemplateParam (Orv$PageTemplate, SeqNr);
CREATE INDEX IX1_ORV$REGISTRYKEY ON Orv$RegistryKey (Orv$RegistrySection, Name);
CREATE INDEX IX1_ORV$ROLE ON Orv$Role (Rank);
CREATE INDEX IX1_ORV$ROLEAUTOOPENVIEW ON Orv$RoleAutoOpenView (Orv$Role, SeqNr);
CREATE INDEX IX1_ORV$TABLE ON Orv$Table (Name);
CREATE INDEX IX1_ORV$TEMPLATEREPORTPAGE ON Orv$TemplateReportPage (Orv$ReportTemplate, SeqNr);
CREATE INDEX IX1_ORV$TRAFOACTIONDATA ON Orv$TrafoActionData (Value_);
CREATE INDEX IX1_ORV$USERAUTOOPENVIEW ON Orv$UserAutoOpenView (Orv$User, SeqNr);

/* ---------- Foreign keys ---------- */

ALTER TABLE ODB$CachedQueryDependancy ADD CONSTRAINT FK1_ODB$CACHEDQUERYDEPENDANCY FOREIGN KEY (Orv$Table) REFERENCES Orv$Table (ID);
ALTER TABLE ODB$CachedQueryDependancy ADD CONSTRAINT FK2_ODB$CACHEDQUERYDEPENDANCY FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID);
ALTER TABLE ODB$DerivedColumn ADD CONSTRAINT FK1_ODB$DERIVEDCOLUMN FOREIGN KEY (ID) REFERENCES Orv$Column (ID) ON DELETE CASCADE;
ALTER TABLE ODB$DerivedColumn ADD CONSTRAINT FK2_ODB$DERIVEDCOLUMN FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID) ON DELETE SET NULL;
ALTER TABLE ODB$DerivedColumn ADD CONSTRAINT FK3_ODB$DERIVEDCOLUMN FOREIGN KEY (Orv$Filter) REFERENCES Orv$Filter (ID);
ALTER TABLE ODB$DerivedColumn ADD CONSTRAINT FK4_ODB$DERIVEDCOLUMN FOREIGN KEY (Orv$FilterOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE ODB$DerivedDomain ADD CONSTRAINT FK1_ODB$DERIVEDDOMAIN FOREIGN KEY (ID) REFERENCES Orv$Domain (ID) ON DELETE CASCADE;
ALTER TABLE ODB$DerivedDomain ADD CONSTRAINT FK2_ODB$DERIVEDDOMAIN FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID) ON DELETE SET NULL;
ALTER TABLE ODB$DerivedDomain ADD CONSTRAINT FK3_ODB$DERIVEDDOMAIN FOREIGN KEY (Orv$FilterOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE ODB$DerivedTable ADD CONSTRAINT FK1_ODB$DERIVEDTABLE FOREIGN KEY (ID) REFERENCES Orv$Table (ID) ON DELETE CASCADE;
ALTER TABLE ODB$DerivedTable ADD CONSTRAINT FK2_ODB$DERIVEDTABLE FOREIGN KEY (Orv$Language) REFERENCES Orv$Language (Code);
ALTER TABLE ODB$DerivedTable ADD CONSTRAINT FK3_ODB$DERIVEDTABLE FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID) ON DELETE SET NULL;
ALTER TABLE ODB$DerivedTable ADD CONSTRAINT FK4_ODB$DERIVEDTABLE FOREIGN KEY (Orv$Filter) REFERENCES Orv$Filter (ID);
ALTER TABLE ODB$ReportParam ADD CONSTRAINT FK1_ODB$REPORTPARAM FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID);
ALTER TABLE Orv$AC_Node ADD CONSTRAINT FK1_ORV$AC_NODE FOREIGN KEY (Type_) REFERENCES Orv$AC_NodeType (ID);
ALTER TABLE Orv$AC_Node ADD CONSTRAINT FK2_ORV$AC_NODE FOREIGN KEY (UseCase) REFERENCES Orv$UC (ID);
ALTER TABLE Orv$AC_Node ADD CONSTRAINT FK3_ORV$AC_NODE FOREIGN KEY (View_) REFERENCES Orv$View (ID);
ALTER TABLE Orv$AC_NodeCon ADD CONSTRAINT FK1_ORV$AC_NODECON FOREIGN KEY (From_) REFERENCES Orv$AC_Node (ID) ON DELETE CASCADE;
ALTER TABLE Orv$AC_NodeCon ADD CONSTRAINT FK2_ORV$AC_NODECON FOREIGN KEY (To_) REFERENCES Orv$AC_Node (ID) ON DELETE CASCADE;
ALTER TABLE Orv$AC_NodeDocumentType ADD CONSTRAINT FK1_ORV$AC_NODEDOCUMENTTYPE FOREIGN KEY (Node) REFERENCES Orv$AC_Node (ID) ON DELETE CASCADE;
ALTER TABLE Orv$AC_NodeDocumentType ADD CONSTRAINT FK2_ORV$AC_NODEDOCUMENTTYPE FOREIGN KEY (DocumentType) REFERENCES Orv$AC_DocumentType (Code);
ALTER TABLE Orv$AC_NodeDocumentType ADD CONSTRAINT FK3_ORV$AC_NODEDOCUMENTTYPE FOREIGN KEY (Action) REFERENCES Orv$AC_DocumentAction (Code);
ALTER TABLE Orv$AC_NodeRole ADD CONSTRAINT FK1_ORV$AC_NODEROLE FOREIGN KEY (Node) REFERENCES Orv$AC_Node (ID) ON DELETE CASCADE;
ALTER TABLE Orv$AC_NodeRole ADD CONSTRAINT FK2_ORV$AC_NODEROLE FOREIGN KEY (Role_) REFERENCES Orv$Role (ID);
ALTER TABLE Orv$AC_NodeRole ADD CONSTRAINT FK3_ORV$AC_NODEROLE FOREIGN KEY (Involvement) REFERENCES Orv$AC_InvolvementType (Code);
ALTER TABLE Orv$AC_NodeSetting ADD CONSTRAINT FK1_ORV$AC_NODESETTING FOREIGN KEY (Node) REFERENCES Orv$AC_Node (ID) ON DELETE CASCADE;
ALTER TABLE Orv$AC_NodeSubType ADD CONSTRAINT FK1_ORV$AC_NODESUBTYPE FOREIGN KEY (Type_) REFERENCES Orv$AC_NodeType (ID);
ALTER TABLE Orv$AC_NodeView ADD CONSTRAINT FK1_ORV$AC_NODEVIEW FOREIGN KEY (Node) REFERENCES Orv$AC_Node (ID) ON DELETE CASCADE;
ALTER TABLE Orv$AC_NodeView ADD CONSTRAINT FK2_ORV$AC_NODEVIEW FOREIGN KEY (View_) REFERENCES Orv$View (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK1_ORV$ATTRIBUTE FOREIGN KEY (Model_) REFERENCES Orv$Model (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK2_ORV$ATTRIBUTE FOREIGN KEY (PartOf) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK3_ORV$ATTRIBUTE FOREIGN KEY (RefersTo) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK4_ORV$ATTRIBUTE FOREIGN KEY (ORW_Indicator) REFERENCES Orv$ORW_Indicator (Code);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK5_ORV$ATTRIBUTE FOREIGN KEY (SearchOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK6_ORV$ATTRIBUTE FOREIGN KEY (LinkedAttribute) REFERENCES Orv$Attribute (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK7_ORV$ATTRIBUTE FOREIGN KEY (ImplementedAs) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Attribute ADD CONSTRAINT FK8_ORV$ATTRIBUTE FOREIGN KEY (Module) REFERENCES Orv$Module (ID);
ALTER TABLE Orv$CachedQuery ADD CONSTRAINT FK1_ORV$CACHEDQUERY FOREIGN KEY (Orv$CachedQueryType) REFERENCES Orv$CachedQueryType (Code);
ALTER TABLE Orv$CachedQueryFixedRow ADD CONSTRAINT FK1_ORV$CACHEDQUERYFIXEDROW FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK1_ORV$CLASS FOREIGN KEY (Model_) REFERENCES Orv$Model (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK2_ORV$CLASS FOREIGN KEY (Type_) REFERENCES Orv$ClassType (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK3_ORV$CLASS FOREIGN KEY (DisplayRule) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK4_ORV$CLASS FOREIGN KEY (ValueRule) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK5_ORV$CLASS FOREIGN KEY (ORW_Indicator) REFERENCES Orv$ORW_Indicator (Code);
ALTER TABLE Orv$Class ADD CONSTRAINT FK6_ORV$CLASS FOREIGN KEY (SearchOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK7_ORV$CLASS FOREIGN KEY (SubtypeAttribute) REFERENCES Orv$Attribute (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK8_ORV$CLASS FOREIGN KEY (SuperType_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Class ADD CONSTRAINT FK9_ORV$CLASS FOREIGN KEY (Module) REFERENCES Orv$Module (ID);
ALTER TABLE Orv$ClassSource ADD CONSTRAINT FK1_ORV$CLASSSOURCE FOREIGN KEY (Class_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$ClassSource ADD CONSTRAINT FK2_ORV$CLASSSOURCE FOREIGN KEY (Source_) REFERENCES Orv$Source (ID);
ALTER TABLE Orv$ClassSynonym ADD CONSTRAINT FK1_ORV$CLASSSYNONYM FOREIGN KEY (Class_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Cluster ADD CONSTRAINT FK1_ORV$CLUSTER FOREIGN KEY (Orv$Location) REFERENCES Orv$Location (Code);
ALTER TABLE Orv$Column ADD CONSTRAINT FK1_ORV$COLUMN FOREIGN KEY (Orv$Table) REFERENCES Orv$Table (ID);
ALTER TABLE Orv$Column ADD CONSTRAINT FK2_ORV$COLUMN FOREIGN KEY (Orv$Domain) REFERENCES Orv$Domain (ID);
ALTER TABLE Orv$Column ADD CONSTRAINT FK3_ORV$COLUMN FOREIGN KEY (Orv$Index) REFERENCES Orv$Index (ID) ON DELETE SET NULL;
ALTER TABLE Orv$Column ADD CONSTRAINT FK4_ORV$COLUMN FOREIGN KEY (Orv$ForeignKey) REFERENCES Orv$ForeignKey (ID) ON DELETE SET NULL;
ALTER TABLE Orv$Column ADD CONSTRAINT FK5_ORV$COLUMN FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID) ON DELETE SET NULL;
ALTER TABLE Orv$Column ADD CONSTRAINT FK6_ORV$COLUMN FOREIGN KEY (Orv$Filter) REFERENCES Orv$Filter (ID);
ALTER TABLE Orv$Column ADD CONSTRAINT FK7_ORV$COLUMN FOREIGN KEY (Orv$FilterOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE Orv$Column ADD CONSTRAINT FK8_ORV$COLUMN FOREIGN KEY (LinkedColumn) REFERENCES Orv$Column (ID);
ALTER TABLE Orv$Config ADD CONSTRAINT FK1_ORV$CONFIG FOREIGN KEY (Orv$Language) REFERENCES Orv$Language (Code);
ALTER TABLE Orv$CustomColumn ADD CONSTRAINT FK1_ORV$CUSTOMCOLUMN FOREIGN KEY (ID) REFERENCES Orv$Column (ID) ON DELETE CASCADE;
ALTER TABLE Orv$CustomColumn ADD CONSTRAINT FK2_ORV$CUSTOMCOLUMN FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID) ON DELETE SET NULL;
ALTER TABLE Orv$CustomColumn ADD CONSTRAINT FK3_ORV$CUSTOMCOLUMN FOREIGN KEY (Orv$Filter) REFERENCES Orv$Filter (ID);
ALTER TABLE Orv$CustomColumn ADD CONSTRAINT FK4_ORV$CUSTOMCOLUMN FOREIGN KEY (Orv$FilterOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE Orv$CustomDomain ADD CONSTRAINT FK1_ORV$CUSTOMDOMAIN FOREIGN KEY (ID) REFERENCES Orv$Domain (ID) ON DELETE CASCADE;
ALTER TABLE Orv$CustomDomain ADD CONSTRAINT FK2_ORV$CUSTOMDOMAIN FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID) ON DELETE SET NULL;
ALTER TABLE Orv$CustomDomain ADD CONSTRAINT FK3_ORV$CUSTOMDOMAIN FOREIGN KEY (Orv$FilterOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE Orv$CustomTable ADD CONSTRAINT FK1_ORV$CUSTOMTABLE FOREIGN KEY (ID) REFERENCES Orv$Table (ID) ON DELETE CASCADE;
ALTER TABLE Orv$CustomTable ADD CONSTRAINT FK2_ORV$CUSTOMTABLE FOREIGN KEY (Orv$Language) REFERENCES Orv$Language (Code);
ALTER TABLE Orv$CustomTable ADD CONSTRAINT FK3_ORV$CUSTOMTABLE FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID) ON DELETE SET NULL;
ALTER TABLE Orv$CustomTable ADD CONSTRAINT FK4_ORV$CUSTOMTABLE FOREIGN KEY (Orv$Filter) REFERENCES Orv$Filter (ID);
ALTER TABLE Orv$Device ADD CONSTRAINT FK1_ORV$DEVICE FOREIGN KEY (Orv$DeviceType) REFERENCES Orv$DeviceType (Code);
ALTER TABLE Orv$Device ADD CONSTRAINT FK2_ORV$DEVICE FOREIGN KEY (Orv$Cluster) REFERENCES Orv$Cluster (ID);
ALTER TABLE Orv$DevicePermission ADD CONSTRAINT FK1_ORV$DEVICEPERMISSION FOREIGN KEY (Orv$Device) REFERENCES Orv$Device (ID);
ALTER TABLE Orv$DevicePermission ADD CONSTRAINT FK2_ORV$DEVICEPERMISSION FOREIGN KEY (Orv$Permission) REFERENCES Orv$Permission (ID);
ALTER TABLE Orv$Diagram ADD CONSTRAINT FK1_ORV$DIAGRAM FOREIGN KEY (Orv$DiagramType) REFERENCES Orv$DiagramType (Code);
ALTER TABLE Orv$Diagram ADD CONSTRAINT FK2_ORV$DIAGRAM FOREIGN KEY (AC_Node) REFERENCES Orv$AC_Node (ID) ON DELETE CASCADE;
ALTER TABLE Orv$Document ADD CONSTRAINT FK1_ORV$DOCUMENT FOREIGN KEY (Orv$DocumentType) REFERENCES Orv$DocumentType (Code);
ALTER TABLE Orv$DocumentTemplate ADD CONSTRAINT FK1_ORV$DOCUMENTTEMPLATE FOREIGN KEY (Orv$ReportTemplate) REFERENCES Orv$ReportTemplate (ID);
ALTER TABLE Orv$DocumentTemplateParam ADD CONSTRAINT FK1_ORV$DOCUMENTTEMPLATEPARAM FOREIGN KEY (Orv$DocumentTemplate) REFERENCES Orv$DocumentTemplate (ID);
ALTER TABLE Orv$Domain ADD CONSTRAINT FK1_ORV$DOMAIN FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID) ON DELETE SET NULL;
ALTER TABLE Orv$Domain ADD CONSTRAINT FK2_ORV$DOMAIN FOREIGN KEY (Orv$FilterOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE Orv$FilterDef ADD CONSTRAINT FK1_ORV$FILTERDEF FOREIGN KEY (Orv$Filter) REFERENCES Orv$Filter (ID);
ALTER TABLE Orv$FilterDef ADD CONSTRAINT FK2_ORV$FILTERDEF FOREIGN KEY (Orv$Table) REFERENCES Orv$Table (ID);
ALTER TABLE Orv$FilterFilterColumn ADD CONSTRAINT FK1_ORV$FILTERFILTERCOLUMN FOREIGN KEY (Orv$Filter) REFERENCES Orv$Filter (ID);
ALTER TABLE Orv$FilterFilterColumn ADD CONSTRAINT FK2_ORV$FILTERFILTERCOLUMN FOREIGN KEY (Orv$Column) REFERENCES Orv$Column (ID);
ALTER TABLE Orv$FilterFilterColumn ADD CONSTRAINT FK3_ORV$FILTERFILTERCOLUMN FOREIGN KEY (Orv$FilterDef) REFERENCES Orv$FilterDef (ID);
ALTER TABLE Orv$FilterFilterColumn ADD CONSTRAINT FK4_ORV$FILTERFILTERCOLUMN FOREIGN KEY (Orv$FilterOperator) REFERENCES Orv$FilterOperator (ID);
ALTER TABLE Orv$FilterResultColumn ADD CONSTRAINT FK1_ORV$FILTERRESULTCOLUMN FOREIGN KEY (Orv$Filter) REFERENCES Orv$Filter (ID);
ALTER TABLE Orv$FilterResultColumn ADD CONSTRAINT FK2_ORV$FILTERRESULTCOLUMN FOREIGN KEY (Orv$Column) REFERENCES Orv$Column (ID);
ALTER TABLE Orv$FilterResultColumn ADD CONSTRAINT FK3_ORV$FILTERRESULTCOLUMN FOREIGN KEY (Orv$FilterDef) REFERENCES Orv$FilterDef (ID);
ALTER TABLE Orv$ForeignKey ADD CONSTRAINT FK1_ORV$FOREIGNKEY FOREIGN KEY (Orv$BaseTable) REFERENCES Orv$Table (ID);
ALTER TABLE Orv$ForeignKey ADD CONSTRAINT FK2_ORV$FOREIGNKEY FOREIGN KEY (Orv$BaseColumn) REFERENCES Orv$Column (ID);
ALTER TABLE Orv$ForeignKey ADD CONSTRAINT FK3_ORV$FOREIGNKEY FOREIGN KEY (Orv$RefTable) REFERENCES Orv$Table (ID);
ALTER TABLE Orv$ForeignKey ADD CONSTRAINT FK4_ORV$FOREIGNKEY FOREIGN KEY (Orv$RefColumn) REFERENCES Orv$Column (ID);
ALTER TABLE Orv$Index ADD CONSTRAINT FK1_ORV$INDEX FOREIGN KEY (Orv$Table) REFERENCES Orv$Table (ID);
ALTER TABLE Orv$Index ADD CONSTRAINT FK2_ORV$INDEX FOREIGN KEY (SubtypeTable) REFERENCES Orv$Table (ID);
ALTER TABLE Orv$IndexColumn ADD CONSTRAINT FK1_ORV$INDEXCOLUMN FOREIGN KEY (Orv$Index) REFERENCES Orv$Index (ID) ON DELETE CASCADE;
ALTER TABLE Orv$IndexColumn ADD CONSTRAINT FK2_ORV$INDEXCOLUMN FOREIGN KEY (Orv$Column) REFERENCES Orv$Column (ID) ON DELETE CASCADE;
ALTER TABLE Orv$Mailattachment ADD CONSTRAINT FK1_ORV$MAILATTACHMENT FOREIGN KEY (Mailoutgoing) REFERENCES Orv$Mailoutgoing (ID);
ALTER TABLE Orv$Mailrecipient ADD CONSTRAINT FK1_ORV$MAILRECIPIENT FOREIGN KEY (Mailoutgoing) REFERENCES Orv$Mailoutgoing (ID);
ALTER TABLE Orv$Mailrecipient ADD CONSTRAINT FK2_ORV$MAILRECIPIENT FOREIGN KEY (Orv$MailRecipientStatus) REFERENCES Orv$MailRecipientStatus (Code);
ALTER TABLE Orv$NameGenerationRule ADD CONSTRAINT FK1_ORV$NAMEGENERATIONRULE FOREIGN KEY (Type_) REFERENCES Orv$NameGenerationRuleType (Code);
ALTER TABLE Orv$Page ADD CONSTRAINT FK1_ORV$PAGE FOREIGN KEY (Orv$Document) REFERENCES Orv$Document (ID);
ALTER TABLE Orv$Page ADD CONSTRAINT FK2_ORV$PAGE FOREIGN KEY (Orv$PageLocation) REFERENCES Orv$PageLocation (ID);
ALTER TABLE Orv$Page ADD CONSTRAINT FK3_ORV$PAGE FOREIGN KEY (Orv$PageVersion) REFERENCES Orv$PageVersion (ID);
ALTER TABLE Orv$Page ADD CONSTRAINT FK4_ORV$PAGE FOREIGN KEY (Maintainer) REFERENCES Orv$User (ID);
ALTER TABLE Orv$PageTemplate ADD CONSTRAINT FK1_ORV$PAGETEMPLATE FOREIGN KEY (Orv$PageVersion) REFERENCES Orv$PageVersion (ID);
ALTER TABLE Orv$PageTemplateParam ADD CONSTRAINT FK1_ORV$PAGETEMPLATEPARAM FOREIGN KEY (Orv$PageTemplate) REFERENCES Orv$PageTemplate (ID);
ALTER TABLE Orv$PageTemplateParam ADD CONSTRAINT FK2_ORV$PAGETEMPLATEPARAM FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID);
ALTER TABLE Orv$PageType ADD CONSTRAINT FK1_ORV$PAGETYPE FOREIGN KEY (Orv$DocumentType) REFERENCES Orv$DocumentType (Code);
ALTER TABLE Orv$PageVersion ADD CONSTRAINT FK1_ORV$PAGEVERSION FOREIGN KEY (Orv$PageType) REFERENCES Orv$PageType (ID);
ALTER TABLE Orv$PageVersionArea ADD CONSTRAINT FK1_ORV$PAGEVERSIONAREA FOREIGN KEY (Orv$PageVersion) REFERENCES Orv$PageVersion (ID);
ALTER TABLE Orv$ProcessDocument ADD CONSTRAINT FK1_ORV$PROCESSDOCUMENT FOREIGN KEY (Orv$ReportTemplate) REFERENCES Orv$ReportTemplate (ID);
ALTER TABLE Orv$ProcessFlow ADD CONSTRAINT FK1_ORV$PROCESSFLOW FOREIGN KEY (Orv$FromProcess) REFERENCES Orv$Process (ID);
ALTER TABLE Orv$ProcessFlow ADD CONSTRAINT FK2_ORV$PROCESSFLOW FOREIGN KEY (Orv$ToProcess) REFERENCES Orv$Process (ID);
ALTER TABLE Orv$ProcessProcessDocument ADD CONSTRAINT FK1_ORV$PROCESSPROCESSDOCUMENT FOREIGN KEY (Orv$Process) REFERENCES Orv$Process (ID);
ALTER TABLE Orv$ProcessProcessDocument ADD CONSTRAINT FK2_ORV$PROCESSPROCESSDOCUMENT FOREIGN KEY (Orv$ProcessDocument) REFERENCES Orv$ProcessDocument (ID);
ALTER TABLE Orv$ProcessQuery ADD CONSTRAINT FK1_ORV$PROCESSQUERY FOREIGN KEY (Orv$Process) REFERENCES Orv$Process (ID);
ALTER TABLE Orv$ProcessQuery ADD CONSTRAINT FK2_ORV$PROCESSQUERY FOREIGN KEY (Orv$ProcessQueryType) REFERENCES Orv$ProcessQueryType (Code);
ALTER TABLE Orv$ProcessRole ADD CONSTRAINT FK1_ORV$PROCESSROLE FOREIGN KEY (Orv$Process) REFERENCES Orv$Process (ID);
ALTER TABLE Orv$ProcessRole ADD CONSTRAINT FK2_ORV$PROCESSROLE FOREIGN KEY (Orv$Role) REFERENCES Orv$Role (ID);
ALTER TABLE Orv$ProcessView ADD CONSTRAINT FK1_ORV$PROCESSVIEW FOREIGN KEY (Orv$Process) REFERENCES Orv$Process (ID);
ALTER TABLE Orv$ProcessView ADD CONSTRAINT FK2_ORV$PROCESSVIEW FOREIGN KEY (Orv$View) REFERENCES Orv$View (ID);
ALTER TABLE Orv$RegistryKey ADD CONSTRAINT FK1_ORV$REGISTRYKEY FOREIGN KEY (Orv$RegistrySection) REFERENCES Orv$RegistrySection (ID);
ALTER TABLE Orv$ReportPrintOut ADD CONSTRAINT FK1_ORV$REPORTPRINTOUT FOREIGN KEY (Orv$User) REFERENCES Orv$User (ID);
ALTER TABLE Orv$ReportTemplate ADD CONSTRAINT FK1_ORV$REPORTTEMPLATE FOREIGN KEY (Orv$DocumentType) REFERENCES Orv$DocumentType (Code);
ALTER TABLE Orv$RoleAutoOpenView ADD CONSTRAINT FK1_ORV$ROLEAUTOOPENVIEW FOREIGN KEY (Orv$Role) REFERENCES Orv$Role (ID);
ALTER TABLE Orv$RoleAutoOpenView ADD CONSTRAINT FK2_ORV$ROLEAUTOOPENVIEW FOREIGN KEY (Orv$View) REFERENCES Orv$View (ID);
ALTER TABLE Orv$RolePermission ADD CONSTRAINT FK1_ORV$ROLEPERMISSION FOREIGN KEY (Orv$Role) REFERENCES Orv$Role (ID);
ALTER TABLE Orv$RolePermission ADD CONSTRAINT FK2_ORV$ROLEPERMISSION FOREIGN KEY (Orv$Permission) REFERENCES Orv$Permission (ID);
ALTER TABLE Orv$Rule ADD CONSTRAINT FK1_ORV$RULE FOREIGN KEY (Model_) REFERENCES Orv$Model (ID);
ALTER TABLE Orv$Rule ADD CONSTRAINT FK2_ORV$RULE FOREIGN KEY (Class_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$Rule ADD CONSTRAINT FK3_ORV$RULE FOREIGN KEY (Type_) REFERENCES Orv$RuleType (Code);
ALTER TABLE Orv$Rule ADD CONSTRAINT FK4_ORV$RULE FOREIGN KEY (Attribute_) REFERENCES Orv$Attribute (ID);
ALTER TABLE Orv$Rule ADD CONSTRAINT FK5_ORV$RULE FOREIGN KEY (Behavior) REFERENCES Orv$RuleBehavior (Code);
ALTER TABLE Orv$Rule ADD CONSTRAINT FK6_ORV$RULE FOREIGN KEY (Enforce) REFERENCES Orv$RuleEnforcement (Code);
ALTER TABLE Orv$RuleAttribute ADD CONSTRAINT FK1_ORV$RULEATTRIBUTE FOREIGN KEY (Rule_) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$RuleAttribute ADD CONSTRAINT FK2_ORV$RULEATTRIBUTE FOREIGN KEY (Attribute_) REFERENCES Orv$Attribute (ID);
ALTER TABLE Orv$RuleDatabaseTrigger ADD CONSTRAINT FK1_ORV$RULEDATABASETRIGGER FOREIGN KEY (Rule_) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$RuleDatabaseTrigger ADD CONSTRAINT FK2_ORV$RULEDATABASETRIGGER FOREIGN KEY (Class_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$RuleDatabaseTrigger ADD CONSTRAINT FK3_ORV$RULEDATABASETRIGGER FOREIGN KEY (Type_) REFERENCES Orv$RuleDatabaseTriggerType (ID);
ALTER TABLE Orv$RuleImplementation ADD CONSTRAINT FK1_ORV$RULEIMPLEMENTATION FOREIGN KEY (Rule_) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$RuleImplementation ADD CONSTRAINT FK2_ORV$RULEIMPLEMENTATION FOREIGN KEY (View_) REFERENCES Orv$View (ID);
ALTER TABLE Orv$RuleSource ADD CONSTRAINT FK1_ORV$RULESOURCE FOREIGN KEY (Rule_) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$RuleSource ADD CONSTRAINT FK2_ORV$RULESOURCE FOREIGN KEY (Source_) REFERENCES Orv$Source (ID);
ALTER TABLE Orv$RuleTrigger ADD CONSTRAINT FK1_ORV$RULETRIGGER FOREIGN KEY (Rule_) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$RuleTrigger ADD CONSTRAINT FK2_ORV$RULETRIGGER FOREIGN KEY (Orv$RuleTriggerType) REFERENCES Orv$RuleTriggerType (ID);
ALTER TABLE Orv$RuleValue ADD CONSTRAINT FK1_ORV$RULEVALUE FOREIGN KEY (Rule_) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$SubtypeRelation ADD CONSTRAINT FK1_ORV$SUBTYPERELATION FOREIGN KEY (Subtype_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$SubtypeRelation ADD CONSTRAINT FK2_ORV$SUBTYPERELATION FOREIGN KEY (Supertype_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$SyncClientTask ADD CONSTRAINT FK1_ORV$SYNCCLIENTTASK FOREIGN KEY (Orv$SyncClient) REFERENCES Orv$SyncClient (ID);
ALTER TABLE Orv$SyncClientTask ADD CONSTRAINT FK2_ORV$SYNCCLIENTTASK FOREIGN KEY (Orv$SyncTask) REFERENCES Orv$SyncTask (ID);
ALTER TABLE Orv$SyncClientTaskResult ADD CONSTRAINT FK1_ORV$SYNCCLIENTTASKRESULT FOREIGN KEY (Orv$SyncClientTask) REFERENCES Orv$SyncClientTask (ID);
ALTER TABLE Orv$SyncGeneratorPool ADD CONSTRAINT FK1_ORV$SYNCGENERATORPOOL FOREIGN KEY (Orv$SyncGenerator) REFERENCES Orv$SyncGenerator (ID);
ALTER TABLE Orv$SyncGeneratorRange ADD CONSTRAINT FK1_ORV$SYNCGENERATORRANGE FOREIGN KEY (Orv$SyncGenerator) REFERENCES Orv$SyncGenerator (ID);
ALTER TABLE Orv$SyncGeneratorRange ADD CONSTRAINT FK2_ORV$SYNCGENERATORRANGE FOREIGN KEY (Orv$SyncClient) REFERENCES Orv$SyncClient (ID);
ALTER TABLE Orv$SyncTask ADD CONSTRAINT FK1_ORV$SYNCTASK FOREIGN KEY (Orv$SyncTaskType) REFERENCES Orv$SyncTaskType (Code);
ALTER TABLE Orv$Table ADD CONSTRAINT FK1_ORV$TABLE FOREIGN KEY (Orv$Language) REFERENCES Orv$Language (Code);
ALTER TABLE Orv$Table ADD CONSTRAINT FK2_ORV$TABLE FOREIGN KEY (Orv$CachedQuery) REFERENCES Orv$CachedQuery (ID) ON DELETE SET NULL;
ALTER TABLE Orv$Table ADD CONSTRAINT FK3_ORV$TABLE FOREIGN KEY (Orv$Filter) REFERENCES Orv$Filter (ID);
ALTER TABLE Orv$Table ADD CONSTRAINT FK4_ORV$TABLE FOREIGN KEY (SuperType_) REFERENCES Orv$Table (ID);
ALTER TABLE Orv$TemplateReportPage ADD CONSTRAINT FK1_ORV$TEMPLATEREPORTPAGE FOREIGN KEY (Orv$ReportTemplate) REFERENCES Orv$ReportTemplate (ID);
ALTER TABLE Orv$TemplateReportPage ADD CONSTRAINT FK2_ORV$TEMPLATEREPORTPAGE FOREIGN KEY (Orv$PageTemplate) REFERENCES Orv$PageTemplate (ID);
ALTER TABLE Orv$TrafoAction ADD CONSTRAINT FK1_ORV$TRAFOACTION FOREIGN KEY (TrafoType) REFERENCES Orv$TrafoType (Code);
ALTER TABLE Orv$TrafoAction ADD CONSTRAINT FK2_ORV$TRAFOACTION FOREIGN KEY (ActionType) REFERENCES Orv$TrafoActionType (Code);
ALTER TABLE Orv$TrafoActionData ADD CONSTRAINT FK1_ORV$TRAFOACTIONDATA FOREIGN KEY (Action_) REFERENCES Orv$TrafoAction (ID);
ALTER TABLE Orv$UC ADD CONSTRAINT FK1_ORV$UC FOREIGN KEY (Level_) REFERENCES Orv$UC_Level (ID);
ALTER TABLE Orv$UC_ExtraText ADD CONSTRAINT FK1_ORV$UC_EXTRATEXT FOREIGN KEY (UseCase) REFERENCES Orv$UC (ID);
ALTER TABLE Orv$UC_ExtraText ADD CONSTRAINT FK2_ORV$UC_EXTRATEXT FOREIGN KEY (Type_) REFERENCES Orv$UC_ExtraTextType (ID);
ALTER TABLE Orv$UC_Scenario ADD CONSTRAINT FK1_ORV$UC_SCENARIO FOREIGN KEY (Type_) REFERENCES Orv$UC_ScenarioType (Code);
ALTER TABLE Orv$UC_Scenario ADD CONSTRAINT FK2_ORV$UC_SCENARIO FOREIGN KEY (UseCase) REFERENCES Orv$UC (ID);
ALTER TABLE Orv$UC_Scenario ADD CONSTRAINT FK3_ORV$UC_SCENARIO FOREIGN KEY (BranchStep) REFERENCES Orv$UC_ScenarioStep (ID);
ALTER TABLE Orv$UC_ScenarioStep ADD CONSTRAINT FK1_ORV$UC_SCENARIOSTEP FOREIGN KEY (Scenario) REFERENCES Orv$UC_Scenario (ID);
ALTER TABLE Orv$UserAutoOpenView ADD CONSTRAINT FK1_ORV$USERAUTOOPENVIEW FOREIGN KEY (Orv$User) REFERENCES Orv$User (ID);
ALTER TABLE Orv$UserAutoOpenView ADD CONSTRAINT FK2_ORV$USERAUTOOPENVIEW FOREIGN KEY (Orv$View) REFERENCES Orv$View (ID);
ALTER TABLE Orv$UserPermission ADD CONSTRAINT FK1_ORV$USERPERMISSION FOREIGN KEY (Orv$User) REFERENCES Orv$User (ID);
ALTER TABLE Orv$UserPermission ADD CONSTRAINT FK2_ORV$USERPERMISSION FOREIGN KEY (Orv$Permission) REFERENCES Orv$Permission (ID);
ALTER TABLE Orv$UserRole ADD CONSTRAINT FK1_ORV$USERROLE FOREIGN KEY (Orv$User) REFERENCES Orv$User (ID);
ALTER TABLE Orv$UserRole ADD CONSTRAINT FK2_ORV$USERROLE FOREIGN KEY (Orv$Role) REFERENCES Orv$Role (ID);
ALTER TABLE Orv$UserSetting ADD CONSTRAINT FK1_ORV$USERSETTING FOREIGN KEY (Orv$User) REFERENCES Orv$User (ID);
ALTER TABLE Orv$View ADD CONSTRAINT FK1_ORV$VIEW FOREIGN KEY (Orv$ViewType) REFERENCES Orv$ViewType (Code);
ALTER TABLE Orv$View ADD CONSTRAINT FK2_ORV$VIEW FOREIGN KEY (Orv$Permission) REFERENCES Orv$Permission (ID);
ALTER TABLE Orv$View ADD CONSTRAINT FK3_ORV$VIEW FOREIGN KEY (Orv$ViewCategory) REFERENCES Orv$ViewCategory (ID);
ALTER TABLE Orv$ViewCategory ADD CONSTRAINT FK1_ORV$VIEWCATEGORY FOREIGN KEY (Orv$ViewCategory) REFERENCES Orv$ViewCategory (ID);

/* ---------- Key triggers ---------- */

SET TERM ^ ;

CREATE TRIGGER TGODB$CachedQueryDependancy FOR ODB$CachedQueryDependancy ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gODB$CachedQueryDependancy, 1);
END^

CREATE TRIGGER TGODB$ReportParam FOR ODB$ReportParam ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gODB$ReportParam, 1);
END^

CREATE TRIGGER TGOrv$Abbreviation FOR Orv$Abbreviation ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Abbreviation, 1);
END^

CREATE TRIGGER TGOrv$AC_Node FOR Orv$AC_Node ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$AC_Node, 1);
END^

CREATE TRIGGER TGOrv$AC_NodeCon FOR Orv$AC_NodeCon ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$AC_NodeCon, 1);
END^

CREATE TRIGGER TGOrv$AC_NodeDocumentType FOR Orv$AC_NodeDocumentType ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$AC_NodeDocumentType, 1);
END^

CREATE TRIGGER TGOrv$AC_NodeRole FOR Orv$AC_NodeRole ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$AC_NodeRole, 1);
END^

CREATE TRIGGER TGOrv$AC_NodeSetting FOR Orv$AC_NodeSetting ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$AC_NodeSetting, 1);
END^

CREATE TRIGGER TGOrv$AC_NodeView FOR Orv$AC_NodeView ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$AC_NodeView, 1);
END^

CREATE TRIGGER TGOrv$Announcement FOR Orv$Announcement ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Announcement, 1);
END^

CREATE TRIGGER TGOrv$Attribute FOR Orv$Attribute ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Attribute, 1);
END^

CREATE TRIGGER TGOrv$CachedQuery FOR Orv$CachedQuery ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$CachedQuery, 1);
END^

CREATE TRIGGER TGOrv$CachedQueryFixedRow FOR Orv$CachedQueryFixedRow ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$CachedQueryFixedRow, 1);
END^

CREATE TRIGGER TGOrv$Class FOR Orv$Class ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Class, 1);
END^

CREATE TRIGGER TGOrv$ClassSource FOR Orv$ClassSource ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ClassSource, 1);
END^

CREATE TRIGGER TGOrv$ClassSynonym FOR Orv$ClassSynonym ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ClassSynonym, 1);
END^

CREATE TRIGGER TGOrv$Cluster FOR Orv$Cluster ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Cluster, 1);
END^

CREATE TRIGGER TGOrv$Column FOR Orv$Column ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Column, 1);
END^

CREATE TRIGGER TGOrv$Config FOR Orv$Config ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Config, 1);
END^

CREATE TRIGGER TGOrv$DeveloperLog FOR Orv$DeveloperLog ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$DeveloperLog, 1);
END^

CREATE TRIGGER TGOrv$Device FOR Orv$Device ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Device, 1);
END^

CREATE TRIGGER TGOrv$DevicePermission FOR Orv$DevicePermission ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$DevicePermission, 1);
END^

CREATE TRIGGER TGOrv$Diagram FOR Orv$Diagram ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Diagram, 1);
END^

CREATE TRIGGER TGOrv$Dictionary FOR Orv$Dictionary ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Dictionary, 1);
END^

CREATE TRIGGER TGOrv$Document FOR Orv$Document ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Document, 1);
END^

CREATE TRIGGER TGOrv$DocumentTemplate FOR Orv$DocumentTemplate ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$DocumentTemplate, 1);
END^

CREATE TRIGGER TGOrv$DocumentTemplateParam FOR Orv$DocumentTemplateParam ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$DocumentTemplateParam, 1);
END^

CREATE TRIGGER TGOrv$Domain FOR Orv$Domain ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Domain, 1);
END^

CREATE TRIGGER TGOrv$Filter FOR Orv$Filter ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Filter, 1);
END^

CREATE TRIGGER TGOrv$FilterDef FOR Orv$FilterDef ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$FilterDef, 1);
END^

CREATE TRIGGER TGOrv$FilterFilterColumn FOR Orv$FilterFilterColumn ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$FilterFilterColumn, 1);
END^

CREATE TRIGGER TGOrv$FilterResultColumn FOR Orv$FilterResultColumn ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$FilterResultColumn, 1);
END^

CREATE TRIGGER TGOrv$ForeignKey FOR Orv$ForeignKey ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ForeignKey, 1);
END^

CREATE TRIGGER TGOrv$Formula FOR Orv$Formula ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Formula, 1);
END^

CREATE TRIGGER TGOrv$Index FOR Orv$Index ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Index, 1);
END^

CREATE TRIGGER TGOrv$IndexColumn FOR Orv$IndexColumn ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$IndexColumn, 1);
END^

CREATE TRIGGER TGOrv$Log FOR Orv$Log ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Log, 1);
END^

CREATE TRIGGER TGOrv$Mailattachment FOR Orv$Mailattachment ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Mailattachment, 1);
END^

CREATE TRIGGER TGOrv$Mailoutgoing FOR Orv$Mailoutgoing ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Mailoutgoing, 1);
END^

CREATE TRIGGER TGOrv$Mailrecipient FOR Orv$Mailrecipient ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Mailrecipient, 1);
END^

CREATE TRIGGER TGOrv$MemDB FOR Orv$MemDB ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$MemDB, 1);
END^

CREATE TRIGGER TGOrv$Module FOR Orv$Module ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Module, 1);
END^

CREATE TRIGGER TGOrv$NameGenerationRule FOR Orv$NameGenerationRule ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$NameGenerationRule, 1);
END^

CREATE TRIGGER TGOrv$Page FOR Orv$Page ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Page, 1);
END^

CREATE TRIGGER TGOrv$PageLocation FOR Orv$PageLocation ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$PageLocation, 1);
END^

CREATE TRIGGER TGOrv$PageTemplate FOR Orv$PageTemplate ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$PageTemplate, 1);
END^

CREATE TRIGGER TGOrv$PageTemplateParam FOR Orv$PageTemplateParam ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$PageTemplateParam, 1);
END^

CREATE TRIGGER TGOrv$PageType FOR Orv$PageType ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$PageType, 1);
END^

CREATE TRIGGER TGOrv$PageVersion FOR Orv$PageVersion ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$PageVersion, 1);
END^

CREATE TRIGGER TGOrv$PageVersionArea FOR Orv$PageVersionArea ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$PageVersionArea, 1);
END^

CREATE TRIGGER TGOrv$Permission FOR Orv$Permission ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Permission, 1);
END^

CREATE TRIGGER TGOrv$Process FOR Orv$Process ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Process, 1);
END^

CREATE TRIGGER TGOrv$ProcessDocument FOR Orv$ProcessDocument ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ProcessDocument, 1);
END^

CREATE TRIGGER TGOrv$ProcessFlow FOR Orv$ProcessFlow ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ProcessFlow, 1);
END^

CREATE TRIGGER TGOrv$ProcessProcessDocument FOR Orv$ProcessProcessDocument ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ProcessProcessDocument, 1);
END^

CREATE TRIGGER TGOrv$ProcessQuery FOR Orv$ProcessQuery ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ProcessQuery, 1);
END^

CREATE TRIGGER TGOrv$ProcessRole FOR Orv$ProcessRole ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ProcessRole, 1);
END^

CREATE TRIGGER TGOrv$ProcessView FOR Orv$ProcessView ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ProcessView, 1);
END^

CREATE TRIGGER TGOrv$RegistryKey FOR Orv$RegistryKey ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RegistryKey, 1);
END^

CREATE TRIGGER TGOrv$RegistrySection FOR Orv$RegistrySection ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RegistrySection, 1);
END^

CREATE TRIGGER TGOrv$ReportPrintOut FOR Orv$ReportPrintOut ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ReportPrintOut, 1);
END^

CREATE TRIGGER TGOrv$ReportTemplate FOR Orv$ReportTemplate ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ReportTemplate, 1);
END^

CREATE TRIGGER TGOrv$Role FOR Orv$Role ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Role, 1);
END^

CREATE TRIGGER TGOrv$RoleAutoOpenView FOR Orv$RoleAutoOpenView ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RoleAutoOpenView, 1);
END^

CREATE TRIGGER TGOrv$RolePermission FOR Orv$RolePermission ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RolePermission, 1);
END^

CREATE TRIGGER TGOrv$Rule FOR Orv$Rule ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Rule, 1);
END^

CREATE TRIGGER TGOrv$RuleAttribute FOR Orv$RuleAttribute ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleAttribute, 1);
END^

CREATE TRIGGER TGOrv$RuleDatabaseTrigger FOR Orv$RuleDatabaseTrigger ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleDatabaseTrigger, 1);
END^

CREATE TRIGGER TGOrv$RuleEnforcementLog FOR Orv$RuleEnforcementLog ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleEnforcementLog, 1);
END^

CREATE TRIGGER TGOrv$RuleImplementation FOR Orv$RuleImplementation ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleImplementation, 1);
END^

CREATE TRIGGER TGOrv$RuleSource FOR Orv$RuleSource ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleSource, 1);
END^

CREATE TRIGGER TGOrv$RuleTrigger FOR Orv$RuleTrigger ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleTrigger, 1);
END^

CREATE TRIGGER TGOrv$RuleValue FOR Orv$RuleValue ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleValue, 1);
END^

CREATE TRIGGER TGOrv$Source FOR Orv$Source ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Source, 1);
END^

CREATE TRIGGER TGOrv$SubtypeRelation FOR Orv$SubtypeRelation ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SubtypeRelation, 1);
END^

CREATE TRIGGER TGOrv$SyncClient FOR Orv$SyncClient ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SyncClient, 1);
END^

CREATE TRIGGER TGOrv$SyncClientTask FOR Orv$SyncClientTask ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SyncClientTask, 1);
END^

CREATE TRIGGER TGOrv$SyncClientTaskResult FOR Orv$SyncClientTaskResult ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SyncClientTaskResult, 1);
END^

CREATE TRIGGER TGOrv$SyncExclusionColumn FOR Orv$SyncExclusionColumn ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SyncExclusionColumn, 1);
END^

CREATE TRIGGER TGOrv$SyncGenerator FOR Orv$SyncGenerator ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SyncGenerator, 1);
END^

CREATE TRIGGER TGOrv$SyncGeneratorPool FOR Orv$SyncGeneratorPool ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SyncGeneratorPool, 1);
END^

CREATE TRIGGER TGOrv$SyncGeneratorRange FOR Orv$SyncGeneratorRange ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SyncGeneratorRange, 1);
END^

CREATE TRIGGER TGOrv$SyncLocalChange FOR Orv$SyncLocalChange ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SyncLocalChange, 1);
END^

CREATE TRIGGER TGOrv$SyncTask FOR Orv$SyncTask ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$SyncTask, 1);
END^

CREATE TRIGGER TGOrv$Synonym FOR Orv$Synonym ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Synonym, 1);
END^

CREATE TRIGGER TGOrv$Table FOR Orv$Table ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$Table, 1);
END^

CREATE TRIGGER TGOrv$TemplateReportPage FOR Orv$TemplateReportPage ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$TemplateReportPage, 1);
END^

CREATE TRIGGER TGOrv$TrafoAction FOR Orv$TrafoAction ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$TrafoAction, 1);
END^

CREATE TRIGGER TGOrv$TrafoActionData FOR Orv$TrafoActionData ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$TrafoActionData, 1);
END^

CREATE TRIGGER TGOrv$TrafoIgnoreRelation FOR Orv$TrafoIgnoreRelation ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$TrafoIgnoreRelation, 1);
END^

CREATE TRIGGER TGOrv$UC FOR Orv$UC ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$UC, 1);
END^

CREATE TRIGGER TGOrv$UC_ExtraText FOR Orv$UC_ExtraText ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$UC_ExtraText, 1);
END^

CREATE TRIGGER TGOrv$UC_Scenario FOR Orv$UC_Scenario ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$UC_Scenario, 1);
END^

CREATE TRIGGER TGOrv$UC_ScenarioStep FOR Orv$UC_ScenarioStep ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$UC_ScenarioStep, 1);
END^

CREATE TRIGGER TGOrv$User FOR Orv$User ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$User, 1);
END^

CREATE TRIGGER TGOrv$UserAutoOpenView FOR Orv$UserAutoOpenView ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$UserAutoOpenView, 1);
END^

CREATE TRIGGER TGOrv$UserPermission FOR Orv$UserPermission ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$UserPermission, 1);
END^

CREATE TRIGGER TGOrv$UserRole FOR Orv$UserRole ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$UserRole, 1);
END^

CREATE TRIGGER TGOrv$UserSetting FOR Orv$UserSetting ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$UserSetting, 1);
END^

CREATE TRIGGER TGOrv$View FOR Orv$View ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$View, 1);
END^

CREATE TRIGGER TGOrv$ViewCategory FOR Orv$ViewCategory ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$ViewCategory, 1);
END^

/* Conceptual rows are linked to their physical counterparts by SyncID; a new
   row without one takes its own key. */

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

SET TERM ; ^

/* ---------- Rule names ---------- */

SET TERM ^ ;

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

/* ---------- SQL rule engine ---------- */

/* 1-based position of the first occurrence of SubText in Text; 0 when there is
   none, null when either argument is null. */
CREATE PROCEDURE Orv$StrPos (SubText VARCHAR(8000), FullText VARCHAR(8000))
RETURNS (Pos INTEGER)
AS
BEGIN
  IF (SubText IS NULL OR FullText IS NULL) THEN
    Pos = NULL;
  ELSE
    Pos = POSITION(SubText IN FullText);
END^

/* Puts a condition into a rule's SQL: in place of the marker <<WHERE>> when
   the SQL has one, else appended. A missing condition becomes 1=1. */
CREATE PROCEDURE Orv$AddSQLWhere (SQLText VARCHAR(8000), Condition VARCHAR(8000))
RETURNS (Result VARCHAR(8000))
AS
DECLARE MarkerPos INTEGER;
BEGIN
  IF (Condition IS NULL) THEN
    Condition = '1=1';
  EXECUTE PROCEDURE Orv$StrPos('<<WHERE>>', SQLText) RETURNING_VALUES :MarkerPos;
  IF (MarkerPos > 0) THEN
    Result = SUBSTRING(SQLText FROM 1 FOR MarkerPos - 1) || Condition || ' ' ||
             SUBSTRING(SQLText FROM MarkerPos + 9);
  ELSE
    Result = SQLText || ' ' || Condition;
END^

/* Runs the SQL of one rule. A calculating rule (behaviour C) executes it once;
   the transaction context variable RuleExecuteSQL keeps a calculation started
   from inside another one from running again, and is cleared on error too.
   Every other rule runs it as a query: a returned row is a violation, its
   first column the violation data. A query of more columns is read through a
   derived table that names them C1, C2, ... (EXECUTE STATEMENT cannot take
   fewer columns than the query returns): each count is tried in turn, up to
   100, and a count that does not fit fails at once. With the session context
   variable ORV$RULEENFORCEMENTLOG set to Y every call is logged, in a
   transaction of its own so that the log survives a violation. */
CREATE PROCEDURE Orv$RuleExecuteSQL (RuleID INTEGER, SQLText VARCHAR(8000))
AS
DECLARE RuleBehavior CHAR(1);
DECLARE RuleName VARCHAR(80);
DECLARE ViolationData VARCHAR(900);
DECLARE Dummy INTEGER;
DECLARE Query VARCHAR(8191);
DECLARE ColumnCount INTEGER;
DECLARE ColumnList VARCHAR(700);
BEGIN
  IF (RDB$GET_CONTEXT('USER_SESSION', 'ORV$RULEENFORCEMENTLOG') = 'Y') THEN
  BEGIN
    IN AUTONOMOUS TRANSACTION DO
      INSERT INTO Orv$RuleEnforcementLog (Rule_, SQL, DateTime_)
      VALUES (:RuleID, :SQLText, CURRENT_TIMESTAMP);
  END

  SELECT R.Behavior, R.Name FROM Orv$Rule R WHERE R.ID = :RuleID
  INTO :RuleBehavior, :RuleName;

  IF (RuleBehavior = 'C') THEN
  BEGIN
    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'RuleExecuteSQL') IS NULL) THEN
    BEGIN
      Dummy = RDB$SET_CONTEXT('USER_TRANSACTION', 'RuleExecuteSQL', 'Y');
      BEGIN
        EXECUTE STATEMENT SQLText;
        WHEN ANY DO
        BEGIN
          Dummy = RDB$SET_CONTEXT('USER_TRANSACTION', 'RuleExecuteSQL', NULL);
          EXCEPTION;
        END
      END
      Dummy = RDB$SET_CONTEXT('USER_TRANSACTION', 'RuleExecuteSQL', NULL);
    END
  END
  ELSE
  BEGIN
    Query = SQLText;
    ColumnCount = 1;
    ColumnList = 'C1';
    WHILE (ColumnCount > 0) DO
    BEGIN
      FOR EXECUTE STATEMENT Query INTO :ViolationData DO
        EXCEPTION Orv$RuleViolation
          COALESCE(RuleName, '') || ' (violation data: ' || COALESCE(ViolationData, '') || ')';
      ColumnCount = 0;
      /* 335544928: more columns than one; 335544569: the derived table's
         column count does not fit (the rule's own SQL errors stay raised) */
      WHEN GDSCODE eds_output_prm_mismatch, GDSCODE dsql_error DO
      BEGIN
        IF ((ColumnCount = 1 AND GDSCODE <> 335544928) OR ColumnCount >= 100) THEN
          EXCEPTION;
        ColumnCount = ColumnCount + 1;
        ColumnList = ColumnList || ', C' || ColumnCount;
        Query = 'SELECT C1 FROM (' || SQLText || ') ORV$RULEQUERY (' || ColumnList || ')';
      END
    END
  END
END^

/* Runs an implemented rule with an optional condition. A violation of a rule
   enforced on commit (C) is queued in Orv$RuleToEnforce and checked again when
   the transaction commits; any other violation is raised at once. */
CREATE PROCEDURE Orv$RuleExecute (RuleID INTEGER, Condition VARCHAR(8000))
AS
DECLARE SQLText VARCHAR(8000);
DECLARE RuleEnforce CHAR(1);
BEGIN
  SELECT R.SQL_Derived, R.Enforce FROM Orv$Rule R
  WHERE R.ID = :RuleID AND R.IsImplemented = 'Y'
  INTO :SQLText, :RuleEnforce;
  IF (SQLText IS NOT NULL AND TRIM(SQLText) <> '') THEN
  BEGIN
    EXECUTE PROCEDURE Orv$AddSQLWhere(SQLText, Condition) RETURNING_VALUES :SQLText;
    IF (RuleEnforce = 'C') THEN
    BEGIN
      EXECUTE PROCEDURE Orv$RuleExecuteSQL(RuleID, SQLText);
      WHEN EXCEPTION Orv$RuleViolation DO
        INSERT INTO Orv$RuleToEnforce (Rule_, SQL) VALUES (:RuleID, :SQLText);
    END
    ELSE
      EXECUTE PROCEDURE Orv$RuleExecuteSQL(RuleID, SQLText);
  END
END^

/* Checks the queued violations again and empties the queue. */
CREATE PROCEDURE Orv$RuleEnforce
AS
DECLARE RuleID INTEGER;
DECLARE SQLText VARCHAR(8000);
BEGIN
  FOR SELECT DISTINCT Rule_, SQL FROM Orv$RuleToEnforce INTO :RuleID, :SQLText DO
    EXECUTE PROCEDURE Orv$RuleExecuteSQL(RuleID, SQLText);
  DELETE FROM Orv$RuleToEnforce;
END^

/* A violation queued during the transaction fails its commit. */
CREATE TRIGGER Orv$RuleOnCommit ACTIVE ON TRANSACTION COMMIT POSITION 0 AS
BEGIN
  EXECUTE PROCEDURE Orv$RuleEnforce;
END^

SET TERM ; ^

COMMIT;
