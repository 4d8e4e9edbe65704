/*
  The wizard pages, the selection frame and the status views of the demo
  application (runs after web-search.sql: it uses the customer search
  CUSTOMER of web-controls.sql).

  Table JOB: work for a customer with an action deadline (DEADLINE) and two
  stage deadlines (STAGE1, STAGE2); its rows are dated from the day the demo
  project is made, so some are late, some critical and some on time.
  WIZARD PLANVISIT: a search page over the customers, a choice page (a phone
  call or a visit; one of them must be chosen) whose phone call reroutes past
  the selection page of the customer's orders, and a last page with the
  customer. STATUSVIEW JOBS: the jobs with their days left, coloured by the
  deadlines, shown in the status overview by action and by stage.
  STATUSVIEW ORDERSTATUS: the orders by their age, as actions.
*/

SET AUTODDL ON;

CREATE TABLE Job (
  ID INTEGER NOT NULL,
  Customer INTEGER,
  Subject VARCHAR(60) NOT NULL,
  Deadline DATE,
  Stage1 DATE,
  Stage2 DATE,
  CONSTRAINT PK_Job PRIMARY KEY (ID),
  CONSTRAINT FK1_Job FOREIGN KEY (Customer) REFERENCES Customer (ID)
);

CREATE GENERATOR Gen_Job;
GRANT SELECT, INSERT, UPDATE, DELETE ON Job TO ROLE Application;
GRANT USAGE ON GENERATOR Gen_Job TO ROLE Application;

SET AUTODDL OFF;

INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (95501, 'JOB', 'Job', 'Jobs');

INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (95521, 95501, 1, 'ID', 'Id', 'N', 90011);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain, Orv$CachedQuery)
  VALUES (95522, 95501, 2, 'CUSTOMER', 'Customer', 'N', 90011, 90035);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (95523, 95501, 3, 'SUBJECT', 'Subject', 'Y', 90021);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (95524, 95501, 4, 'DEADLINE', 'Deadline', 'N', 90014);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (95525, 95501, 5, 'STAGE1', 'Stage warning', 'N', 90014);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (95526, 95501, 6, 'STAGE2', 'Stage deadline', 'N', 90014);
UPDATE Orv$Column SET DisplayLength = 24 WHERE ID = 95522;
UPDATE Orv$Column SET UseGenerator = 'Y', IBGenerator = 'GEN_JOB' WHERE ID = 95521;

INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (95541, 'PK_JOB', 95501, 'Y', 'Y');
INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (95542, 95541, 95521, 1);
INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, Orv$RefColumn)
  VALUES (95551, 'FK1_JOB', 95501, 95522, 90001, 90101);
UPDATE Orv$Column SET Orv$ForeignKey = 95551 WHERE ID = 95522;

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (95561, 'WIZA', 'PLANVISIT', 'Plan a visit',
'Version = 5
Wizard
  Caption = Plan a visit
  AllowCancel = Y
  Dataset
    Identifier = Customer
    SQL = SELECT ID, Name, City, Status FROM Customer
    OrderBy = ID
    SearchDefinition = CUSTOMER
    FullTableScan = Y
  End
  Dataset
    Identifier = Orders
    SQL = SELECT ID, Customer, OrderDate, Amount FROM Orders
    OrderBy = OrderDate
    Relation = FK1_ORDERS
  End
  Page
    Identifier = Find
    Caption = Find the customer
    Type = SEARCH
    Dataset = Customer
    Fields = NAME, CITY
    NextPage = Kind
  End
  Page
    Identifier = Kind
    Caption = Phone call or visit
    Type = CHOICE
    Dataset = Customer
    Option = Kind, P, , Phone call, The customer is called; no orders are taken along.
    Option = Kind, V, , Visit, The customer is visited; choose the orders to discuss on the next page.
    BackPage = Find
    NextPage = Orders
    Reroute = Kind = P, Done
  End
  Page
    Identifier = Orders
    Caption = Orders to discuss
    Type = SELECTION
    Dataset = Orders
    MultiSelect = Y
    RequireSelection = Y
    GridFields = ORDERDATE, AMOUNT
    BackPage = Kind
    NextPage = Done
  End
  Page
    Identifier = Done
    Caption = The customer
    Dataset = Customer
    Fields = NAME, CITY, STATUS
    BackPage = Kind
  End
End
', '');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (95562, 'STAT', 'JOBS', 'Jobs',
'Version = 5
Statusview
  Caption = Jobs
  UseAsAction = Y
  UseAsStage = Y
  SortKey = 1
  SummarySQL = SELECT CAST(Deadline AS TIMESTAMP) AS Deadline_Action, CAST(Stage1 AS TIMESTAMP) AS Deadline_Stage1, CAST(Stage2 AS TIMESTAMP) AS Deadline_Stage2 FROM Job
  Dataset
    Identifier = Job
    Table = Job
    SQL = SELECT J.ID, J.Subject, J.Customer, J.Deadline, DATEDIFF(DAY FROM CURRENT_DATE TO J.Deadline) AS Days_Action, CAST(J.Deadline + 1 AS TIMESTAMP) AS Deadline_Action, DATEDIFF(DAY FROM CURRENT_DATE TO J.Stage2) AS Days_Stage, CAST(J.Stage1 + 1 AS TIMESTAMP) AS Deadline_Stage1, CAST(J.Stage2 + 1 AS TIMESTAMP) AS Deadline_Stage2 FROM Job J
    OrderBy = J.ID
    FullTableScan = Y
    ReadOnly = Y
  End
  Frame
    Identifier = Jobs
    Type = STATUSVIEW
    Description = Jobs by their deadlines
    Dataset = Job
    Location = 1
    MultiSelect = Y
    GridFields = ID, SUBJECT, CUSTOMER, DEADLINE, DAYS_ACTION, DAYS_STAGE
    Action = action, none, CheckJob, Check job
  End
End
', 'procedure RegisterHandlers;
begin
  RegisterHandler(rAction, ''CheckJob'', ''CHECKJOB'');
end;

procedure CheckJob;
begin
  EUsr(''Job '' + Handler.MasterDataset.AsString(''SUBJECT'') + '': its deadline is '' + Handler.MasterDataset.AsString(''DEADLINE'') + ''.'');
end;
');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (95563, 'STAT', 'ORDERSTATUS', 'Recent orders',
'Version = 5
Statusview
  Caption = Recent orders
  UseAsAction = Y
  SortKey = 2
  SummarySQL = SELECT CAST(OrderDate + 365 AS TIMESTAMP) AS Deadline_Action FROM Orders
  Dataset
    Identifier = Orders
    Table = Orders
    SQL = SELECT O.ID, O.Customer, O.OrderDate, O.Amount, DATEDIFF(DAY FROM CURRENT_DATE TO O.OrderDate + 365) AS Days_Action, CAST(O.OrderDate + 365 AS TIMESTAMP) AS Deadline_Action FROM Orders O
    OrderBy = O.ID
    FullTableScan = Y
    ReadOnly = Y
  End
  Frame
    Identifier = Orders
    Type = STATUSVIEW
    Description = Orders by age
    Dataset = Orders
    Location = 1
    RowSelect = Y
  End
End
', '');

-- a menu "Planning" with the views of this script, before the menu "Session"
UPDATE Orv$View SET ViewScript = REPLACE(ViewScript, '  Menu' || ASCII_CHAR(10) || '    Caption = Session',
  '  Menu' || ASCII_CHAR(10) || '    Caption = Planning' || ASCII_CHAR(10) || '    Action = wizard, PlanVisit, Plan a visit'
  || ASCII_CHAR(10) || '    Action = statusview, Jobs, Jobs'
  || ASCII_CHAR(10) || '    Action = statusview, OrderStatus, Recent orders'
  || ASCII_CHAR(10) || '  End' || ASCII_CHAR(10) || '  Menu' || ASCII_CHAR(10) || '    Caption = Session')
  WHERE Identifier = 'DEMO' AND Orv$ViewType = 'MENU';

COMMIT;

/* 40 jobs: every fifth late, every fifth critical (past the stage warning),
   the others on time; job 7 has no deadline at all. */
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 40) DO
  BEGIN
    INSERT INTO Job (ID, Customer, Subject, Deadline, Stage1, Stage2)
      VALUES (:i, MOD(:i * 7, 300) + 1, 'Job ' || LPAD(:i, 2, '0'),
              IIF(:i = 7, NULL, DATEADD(DECODE(MOD(:i, 5), 0, -3, 1, 2, 10 + :i) DAY TO CURRENT_DATE)),
              IIF(:i = 7, NULL, DATEADD(DECODE(MOD(:i, 5), 0, -10, 1, -2, 5 + :i) DAY TO CURRENT_DATE)),
              IIF(:i = 7, NULL, DATEADD(DECODE(MOD(:i, 5), 0, -1, 1, 4, 20 + :i) DAY TO CURRENT_DATE)));
    i = i + 1;
  END
END^
SET TERM ;^
SET GENERATOR Gen_Job TO 40;
COMMIT;
