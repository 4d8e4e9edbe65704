/*
  Contents of a new Vorlane database at meta version 34: the database registry,
  the code tables of the system, the reserved words the transformation avoids,
  the search operators, the system lookups, and the workstation, cluster and
  location every login needs.

  Runs after "Vorlane DDL.sql". Rows of tables with a key generator are inserted
  without an ID, so the generators stay in step with the data.

  The physical model of the system tables themselves (their rows in Orv$Table,
  Orv$Column, Orv$Domain, Orv$Index, Orv$ForeignKey) is not inserted here: the
  registry flag OnStartUp_ReverseEngineering_Meta makes the first development
  login read it from the database catalogue.
*/

SET AUTODDL ON;

/* ---------- Database registry ---------- */

INSERT INTO Orv$RegistrySection (Name, IsLive) VALUES ('VORLANE', 'N');
INSERT INTO Orv$RegistrySection (Name, IsLive) VALUES ('COMMON', 'N');
INSERT INTO Orv$RegistrySection (Name, IsLive) VALUES ('LOCKING', 'N');

/* The meta version the upgrade plug-in steps have reached, and the version of
   the meta-scripts file applied: 2, the lowest the client accepts, so that the
   upgrade tool applies any newer meta-scripts file to a new project. */
INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2)
  SELECT ID, 'METAVERSION', '-', '34' FROM Orv$RegistrySection WHERE Name = 'VORLANE';
INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2)
  SELECT ID, 'METAVERSION_SCRIPTS', '-', '2' FROM Orv$RegistrySection WHERE Name = 'VORLANE';
INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2)
  SELECT ID, 'ONSTARTUP_REVERSEENGINEERING_META', '-', 'Y' FROM Orv$RegistrySection WHERE Name = 'VORLANE';
INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2)
  SELECT ID, 'ONSTARTUP_CREATECACHEDB', '-', 'N' FROM Orv$RegistrySection WHERE Name = 'VORLANE';

/* ---------- Languages, locations, workstations ---------- */

INSERT INTO Orv$Language (Code, Description) VALUES ('EN', 'English');
INSERT INTO Orv$Language (Code, Description) VALUES ('NL', 'Dutch');

INSERT INTO Orv$Location (Code, Description) VALUES ('DEFAULT', 'Default');

INSERT INTO Orv$DeviceType (Code, Description) VALUES ('WSN', 'Workstation');

INSERT INTO Orv$Cluster (Name, Orv$Location) VALUES ('Default', 'DEFAULT');

/* The shared device of workstations that are not registered themselves. */
INSERT INTO Orv$Device (Identifier, Name, Orv$DeviceType, IpNumber, Orv$Cluster, Active_, UseHighContrast)
  SELECT 'DEFAULT', 'Default', 'WSN', 'n/a', ID, 'Y', 'N' FROM Orv$Cluster WHERE Name = 'Default';

/* ---------- Permissions the platform checks ---------- */

INSERT INTO Orv$Permission (Identifier) VALUES ('OPEN_GENERAL_VIEW');
INSERT INTO Orv$Permission (Identifier) VALUES ('DELETE_FROM_DA');
INSERT INTO Orv$Permission (Identifier) VALUES ('PRINT_FROM_DA');
INSERT INTO Orv$Permission (Identifier) VALUES ('VIEW_EXTRA_PROCESS_INFO');

/* ---------- Views ---------- */

INSERT INTO Orv$ViewType (Code, Description) VALUES ('FORM', 'Form');
INSERT INTO Orv$ViewType (Code, Description) VALUES ('STAT', 'Status view');
INSERT INTO Orv$ViewType (Code, Description) VALUES ('WIZA', 'Wizard');
INSERT INTO Orv$ViewType (Code, Description) VALUES ('LIBR', 'Library');
INSERT INTO Orv$ViewType (Code, Description) VALUES ('MENU', 'Menu');
INSERT INTO Orv$ViewType (Code, Description) VALUES ('DATA', 'Dataset');
INSERT INTO Orv$ViewType (Code, Description) VALUES ('DOMA', 'Domain');

INSERT INTO Orv$ViewCategory (Identifier, Expand, IsSystem) VALUES ('VORLANE', 'N', 'Y');

/* ---------- Lookups ---------- */

INSERT INTO Orv$CachedQueryType (Code, Description) VALUES ('C', 'Persistent list');
INSERT INTO Orv$CachedQueryType (Code, Description) VALUES ('D', 'Volatile list');
INSERT INTO Orv$CachedQueryType (Code, Description) VALUES ('F', 'Fixed list');
INSERT INTO Orv$CachedQueryType (Code, Description) VALUES ('L', 'Live value');
INSERT INTO Orv$CachedQueryType (Code, Description) VALUES ('Z', 'Live list');

INSERT INTO Orv$CachedQuery (Identifier, Orv$CachedQueryType, SQL, AddAllowed, LinkToMaster, IsGenerated, IsSystem, Restricted) VALUES ('ORV$YESNO', 'F', NULL, 'N', 'N', 'N', 'Y', 'Y');
INSERT INTO Orv$CachedQuery (Identifier, Orv$CachedQueryType, SQL, AddAllowed, LinkToMaster, IsGenerated, IsSystem, Restricted) VALUES ('ORV$ACTIVEUSER', 'C', 'SELECT ID, COALESCE(Name, LoginName) Name FROM Orv$User WHERE Blocked = ''N'' ORDER BY 2', 'N', 'N', 'N', 'Y', 'Y');
INSERT INTO Orv$CachedQuery (Identifier, Orv$CachedQueryType, SQL, AddAllowed, LinkToMaster, IsGenerated, IsSystem, Restricted) VALUES ('ORV$ROLE_', 'C', 'SELECT ID, COALESCE(Name, Identifier) Name FROM Orv$Role ORDER BY Rank, 2', 'N', 'N', 'N', 'Y', 'Y');

INSERT INTO Orv$CachedQueryFixedRow (Orv$CachedQuery, KeyValue, DisplayValue)
  SELECT ID, 'N', 'No' FROM Orv$CachedQuery WHERE Identifier = 'ORV$YESNO';
INSERT INTO Orv$CachedQueryFixedRow (Orv$CachedQuery, KeyValue, DisplayValue)
  SELECT ID, 'Y', 'Yes' FROM Orv$CachedQuery WHERE Identifier = 'ORV$YESNO';

/* ---------- Search operators (ID fixes the condition the search writes) ---------- */

INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (1, 'equal (case insensitive)', '=', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (2, 'less than', '<', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (3, 'greater than', '>', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (4, 'at most', '<=', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (5, 'at least', '>=', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (6, 'between', '..', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (7, 'contains', '%', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (8, 'starts with', '%-', 189, 'N');
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (9, 'ends with', '-%', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (10, 'empty', '#', 51, 'Y');
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (11, 'has a value', '!', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (12, 'not equal', '<>', NULL, NULL);
INSERT INTO Orv$FilterOperator (ID, Description, Identifier, HotKey, SHIFTPRESSED) VALUES (13, 'equal (case sensitive)', '==', NULL, NULL);

/* ---------- Diagrams ---------- */

INSERT INTO Orv$DiagramType (Code, Description) VALUES ('INF', 'Information Model');
INSERT INTO Orv$DiagramType (Code, Description) VALUES ('WFL', 'Workflow Diagram');
INSERT INTO Orv$DiagramType (Code, Description) VALUES ('ERD', 'Structure Diagram');
INSERT INTO Orv$DiagramType (Code, Description) VALUES ('PRO', 'Process Diagram');

/* ---------- Information model and transformation ---------- */

INSERT INTO Orv$Model (ID, Name) VALUES (0, 'Conceptual');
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

/* ---------- Rules ---------- */

INSERT INTO Orv$RuleType (Code, Description) VALUES ('I', 'Identification');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('U', 'Unique');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('S', 'Sort');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('T', 'Totality');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('D', 'Display');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('V', 'Value');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('C', 'Custom');
INSERT INTO Orv$RuleType (Code, Description) VALUES ('R', 'SQL Rule Engine');

INSERT INTO Orv$RuleBehavior (Code, Description) VALUES ('R', 'Reject');
INSERT INTO Orv$RuleBehavior (Code, Description) VALUES ('W', 'Warn');
INSERT INTO Orv$RuleBehavior (Code, Description) VALUES ('C', 'Calculate');
INSERT INTO Orv$RuleBehavior (Code, Description) VALUES ('U', 'User intervention');
INSERT INTO Orv$RuleBehavior (Code, Description) VALUES ('P', 'Policy');

INSERT INTO Orv$RuleEnforcement (Code, Description) VALUES ('D', 'Direct');
INSERT INTO Orv$RuleEnforcement (Code, Description) VALUES ('C', 'On commit');
INSERT INTO Orv$RuleEnforcement (Code, Description) VALUES ('B', 'Batch (manual)');

INSERT INTO Orv$RuleDatabaseTriggerType (ID, Name) VALUES (1, 'After insert');
INSERT INTO Orv$RuleDatabaseTriggerType (ID, Name) VALUES (2, 'After update');
INSERT INTO Orv$RuleDatabaseTriggerType (ID, Name) VALUES (3, 'After delete');
INSERT INTO Orv$RuleDatabaseTriggerType (ID, Name) VALUES (4, 'After update or insert');

INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (1, 'After Cancel');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (2, 'After Close');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (3, 'After Delete');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (4, 'After Edit');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (5, 'After Insert');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (6, 'After Open');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (7, 'After Post');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (8, 'After Scroll');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (9, 'Before Cancel');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (10, 'Before Close');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (11, 'Before Delete');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (12, 'Before Edit');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (13, 'Before Insert');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (14, 'Before Open');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (15, 'Before Post');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (16, 'Before Scroll');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (17, 'Custom Delete');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (18, 'Custom Edit');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (19, 'Custom Insert');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (20, 'On Change');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (21, 'On New Record');
INSERT INTO Orv$RuleTriggerType (ID, Name) VALUES (22, 'On Validate');

/* ---------- Workflows and use cases ---------- */

INSERT INTO Orv$AC_NodeType (ID, Name, UseCaseFormatStr) VALUES (1, 'Init', NULL);
INSERT INTO Orv$AC_NodeType (ID, Name, UseCaseFormatStr) VALUES (2, 'Action', '%description%');
INSERT INTO Orv$AC_NodeType (ID, Name, UseCaseFormatStr) VALUES (3, 'Queue', '%description%');
INSERT INTO Orv$AC_NodeType (ID, Name, UseCaseFormatStr) VALUES (4, 'Decision', '%description% %newline%Option: %condition%');
INSERT INTO Orv$AC_NodeType (ID, Name, UseCaseFormatStr) VALUES (5, 'Merge', NULL);
INSERT INTO Orv$AC_NodeType (ID, Name, UseCaseFormatStr) VALUES (6, 'Fork', NULL);
INSERT INTO Orv$AC_NodeType (ID, Name, UseCaseFormatStr) VALUES (7, 'Join', NULL);
INSERT INTO Orv$AC_NodeType (ID, Name, UseCaseFormatStr) VALUES (8, 'Final', NULL);
INSERT INTO Orv$AC_NodeType (ID, Name, UseCaseFormatStr) VALUES (9, 'Reject', '%description%');

INSERT INTO Orv$AC_NodeSubType (ID, Name, Type_) VALUES (1, 'Manual', 2);
INSERT INTO Orv$AC_NodeSubType (ID, Name, Type_) VALUES (2, 'View', 2);
INSERT INTO Orv$AC_NodeSubType (ID, Name, Type_) VALUES (3, 'Code', 2);
INSERT INTO Orv$AC_NodeSubType (ID, Name, Type_) VALUES (4, 'Server', 2);
INSERT INTO Orv$AC_NodeSubType (ID, Name, Type_) VALUES (5, 'Manual', 3);
INSERT INTO Orv$AC_NodeSubType (ID, Name, Type_) VALUES (6, 'Automated', 3);

INSERT INTO Orv$AC_InvolvementType (Code, Name) VALUES ('EX', 'Executor');
INSERT INTO Orv$AC_InvolvementType (Code, Name) VALUES ('SU', 'Supervisor');

INSERT INTO Orv$AC_DocumentAction (Code, Name) VALUES ('C', 'Consume');
INSERT INTO Orv$AC_DocumentAction (Code, Name) VALUES ('P', 'Produce');
INSERT INTO Orv$AC_DocumentAction (Code, Name) VALUES ('E', 'Enrich');
INSERT INTO Orv$AC_DocumentAction (Code, Name) VALUES ('I', 'Internal');

INSERT INTO Orv$UC_Level (ID, Name) VALUES (2, 'Kite (Summary)');
INSERT INTO Orv$UC_Level (ID, Name) VALUES (3, 'Sea (User goal)');
INSERT INTO Orv$UC_Level (ID, Name) VALUES (4, 'Fish (Subfunction)');

INSERT INTO Orv$UC_ScenarioType (Code, Name) VALUES ('MS', 'Main Success');
INSERT INTO Orv$UC_ScenarioType (Code, Name) VALUES ('EX', 'Extension');

INSERT INTO Orv$UC_ExtraTextType (ID, Name) VALUES (1, 'Organisation remarks');
INSERT INTO Orv$UC_ExtraTextType (ID, Name) VALUES (2, 'Technical remarks');

/* ---------- Processes and replication ---------- */

INSERT INTO Orv$ProcessQueryType (Code, Description) VALUES ('P', 'Productie');
INSERT INTO Orv$ProcessQueryType (Code, Description) VALUES ('Q', 'Kwaliteit');
INSERT INTO Orv$ProcessQueryType (Code, Description) VALUES ('S', 'Snelheid');
INSERT INTO Orv$ProcessQueryType (Code, Description) VALUES ('W', 'Werkdruk');

INSERT INTO Orv$SyncTaskType (Code, Description) VALUES ('SCR', 'Script');
INSERT INTO Orv$SyncTaskType (Code, Description) VALUES ('FTS', 'Fetch file from client');
INSERT INTO Orv$SyncTaskType (Code, Description) VALUES ('FTC', 'Send file to client');
INSERT INTO Orv$SyncTaskType (Code, Description) VALUES ('EXP', 'Execute program');
INSERT INTO Orv$SyncTaskType (Code, Description) VALUES ('RAR', 'RAR');
INSERT INTO Orv$SyncTaskType (Code, Description) VALUES ('STI', 'STI');

/* ---------- Reserved words the transformation does not use as identifiers ---------- */

INSERT INTO Orv$Keyword (Keyword) VALUES ('ADD');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ADMIN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('AFTER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ALL');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ALTER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('AND');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ANY');
INSERT INTO Orv$Keyword (Keyword) VALUES ('AS');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ASC');
INSERT INTO Orv$Keyword (Keyword) VALUES ('AT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('AVG');
INSERT INTO Orv$Keyword (Keyword) VALUES ('BEFORE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('BEGIN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('BETWEEN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('BIGINT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('BIT_LENGTH');
INSERT INTO Orv$Keyword (Keyword) VALUES ('BLOB');
INSERT INTO Orv$Keyword (Keyword) VALUES ('BOTH');
INSERT INTO Orv$Keyword (Keyword) VALUES ('BY');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CASE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CAST');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CHAR');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CHARACTER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CHARACTER_LENGTH');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CHAR_LENGTH');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CHECK');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CLOSE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('COLLATE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('COLUMN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('COMMIT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('COMMITTED');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CONSTRAINT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('COUNT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CREATE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CROSS');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CURRENT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CURRENT_CONNECTION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CURRENT_DATE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CURRENT_ROLE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CURRENT_TIME');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CURRENT_TIMESTAMP');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CURRENT_TRANSACTION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CURRENT_USER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('CURSOR');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DATABASE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DATE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DAY');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DEBUG');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DEC');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DECIMAL');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DECLARE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DEFAULT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DELETE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DESC');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DISTINCT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DO');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DOMAIN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DOUBLE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('DROP');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ELSE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('END');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ESCAPE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('EXCEPTION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('EXECUTE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('EXISTS');
INSERT INTO Orv$Keyword (Keyword) VALUES ('EXIT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('EXTERNAL');
INSERT INTO Orv$Keyword (Keyword) VALUES ('EXTRACT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('FETCH');
INSERT INTO Orv$Keyword (Keyword) VALUES ('FILE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('FLOAT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('FOR');
INSERT INTO Orv$Keyword (Keyword) VALUES ('FOREIGN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('FROM');
INSERT INTO Orv$Keyword (Keyword) VALUES ('FULL');
INSERT INTO Orv$Keyword (Keyword) VALUES ('FUNCTION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('GRANT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('GROUP');
INSERT INTO Orv$Keyword (Keyword) VALUES ('HAVING');
INSERT INTO Orv$Keyword (Keyword) VALUES ('HOUR');
INSERT INTO Orv$Keyword (Keyword) VALUES ('IF');
INSERT INTO Orv$Keyword (Keyword) VALUES ('IN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('INDEX');
INSERT INTO Orv$Keyword (Keyword) VALUES ('INNER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('INSERT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('INT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('INTEGER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('INTO');
INSERT INTO Orv$Keyword (Keyword) VALUES ('IS');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ISOLATION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('JOIN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('KEY');
INSERT INTO Orv$Keyword (Keyword) VALUES ('LEADING');
INSERT INTO Orv$Keyword (Keyword) VALUES ('LEFT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('LENGTH');
INSERT INTO Orv$Keyword (Keyword) VALUES ('LEVEL');
INSERT INTO Orv$Keyword (Keyword) VALUES ('LIKE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('LONG');
INSERT INTO Orv$Keyword (Keyword) VALUES ('LOWER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('MAX');
INSERT INTO Orv$Keyword (Keyword) VALUES ('MIN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('MINUTE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('MONTH');
INSERT INTO Orv$Keyword (Keyword) VALUES ('NAMES');
INSERT INTO Orv$Keyword (Keyword) VALUES ('NATIONAL');
INSERT INTO Orv$Keyword (Keyword) VALUES ('NATURAL');
INSERT INTO Orv$Keyword (Keyword) VALUES ('NCHAR');
INSERT INTO Orv$Keyword (Keyword) VALUES ('NO');
INSERT INTO Orv$Keyword (Keyword) VALUES ('NOT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('NULL');
INSERT INTO Orv$Keyword (Keyword) VALUES ('NUMERIC');
INSERT INTO Orv$Keyword (Keyword) VALUES ('OCTET_LENGTH');
INSERT INTO Orv$Keyword (Keyword) VALUES ('OF');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ON');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ONLY');
INSERT INTO Orv$Keyword (Keyword) VALUES ('OPEN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('OPTION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('OR');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ORDER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('OUTER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('OVERFLOW');
INSERT INTO Orv$Keyword (Keyword) VALUES ('PARAMETER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('PASSWORD');
INSERT INTO Orv$Keyword (Keyword) VALUES ('PLAN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('POSITION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('PRECISION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('PRIMARY');
INSERT INTO Orv$Keyword (Keyword) VALUES ('PRIVILEGES');
INSERT INTO Orv$Keyword (Keyword) VALUES ('PROCEDURE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('PROTECTED');
INSERT INTO Orv$Keyword (Keyword) VALUES ('READ');
INSERT INTO Orv$Keyword (Keyword) VALUES ('REAL');
INSERT INTO Orv$Keyword (Keyword) VALUES ('RECREATE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('REFERENCES');
INSERT INTO Orv$Keyword (Keyword) VALUES ('RELEASE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('RETURNS');
INSERT INTO Orv$Keyword (Keyword) VALUES ('REVOKE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('RIGHT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ROLLBACK');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ROWS');
INSERT INTO Orv$Keyword (Keyword) VALUES ('ROW_COUNT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SAVEPOINT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SCHEMA');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SECOND');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SEGMENT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SELECT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SET');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SHARED');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SIZE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SMALLINT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SNAPSHOT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SOME');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SORT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SQLCODE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('STATE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('STATISTICS');
INSERT INTO Orv$Keyword (Keyword) VALUES ('SUM');
INSERT INTO Orv$Keyword (Keyword) VALUES ('TABLE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('THEN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('TIME');
INSERT INTO Orv$Keyword (Keyword) VALUES ('TIMESTAMP');
INSERT INTO Orv$Keyword (Keyword) VALUES ('TO');
INSERT INTO Orv$Keyword (Keyword) VALUES ('TRAILING');
INSERT INTO Orv$Keyword (Keyword) VALUES ('TRANSACTION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('TRIGGER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('TRIM');
INSERT INTO Orv$Keyword (Keyword) VALUES ('UNCOMMITTED');
INSERT INTO Orv$Keyword (Keyword) VALUES ('UNION');
INSERT INTO Orv$Keyword (Keyword) VALUES ('UNIQUE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('UPDATE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('UPPER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('USER');
INSERT INTO Orv$Keyword (Keyword) VALUES ('USING');
INSERT INTO Orv$Keyword (Keyword) VALUES ('VALUE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('VALUES');
INSERT INTO Orv$Keyword (Keyword) VALUES ('VARCHAR');
INSERT INTO Orv$Keyword (Keyword) VALUES ('VARIABLE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('VARYING');
INSERT INTO Orv$Keyword (Keyword) VALUES ('VIEW');
INSERT INTO Orv$Keyword (Keyword) VALUES ('WAIT');
INSERT INTO Orv$Keyword (Keyword) VALUES ('WHEN');
INSERT INTO Orv$Keyword (Keyword) VALUES ('WHERE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('WHILE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('WITH');
INSERT INTO Orv$Keyword (Keyword) VALUES ('WORK');
INSERT INTO Orv$Keyword (Keyword) VALUES ('WRITE');
INSERT INTO Orv$Keyword (Keyword) VALUES ('YEAR');
INSERT INTO Orv$Keyword (Keyword) VALUES ('AUTO');

COMMIT;
