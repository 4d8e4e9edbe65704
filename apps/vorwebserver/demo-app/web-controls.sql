/*
  The chosen-value controls, dialogs, frame kinds and the search of the demo
  application (runs after demo-application.sql).

  Table TASK: an ordered list (SEQNR) with a priority chosen from a fixed
  lookup, a customer chosen through the customer search (a reference
  lookup of type L) and an attachment (a blob with its file name beside it
  in ATTACHMENT_FILENAME). The search definition CUSTOMER (name, city and
  status; results id, name, city) serves the reference and the search
  button of FORM CUSTOMERSEARCH. FORM TASKS shows the tasks in an up/down
  frame with an action that asks a question and writes the answer through
  its resume; FORM PICKCUSTOMERS is a selection frame over the customers.
*/

SET AUTODDL ON;

CREATE TABLE Task (
  ID INTEGER NOT NULL,
  SeqNr INTEGER,
  Title VARCHAR(60) NOT NULL,
  Priority CHAR(1),
  Customer INTEGER,
  Attachment BLOB SUB_TYPE 0,
  Attachment_FileName VARCHAR(120),
  Answer VARCHAR(20),
  CONSTRAINT PK_Task PRIMARY KEY (ID),
  CONSTRAINT FK1_Task FOREIGN KEY (Customer) REFERENCES Customer (ID)
);

CREATE GENERATOR Gen_Task;
GRANT SELECT, INSERT, UPDATE, DELETE ON Task TO ROLE Application;
GRANT USAGE ON GENERATOR Gen_Task TO ROLE Application;

SET AUTODDL OFF;

INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (90011, 'TASK', 'Task', 'Tasks');

INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (90021, 'DEMO_TITLE', 'Title', 'CHR', 60);
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (90022, 'DEMO_FILE', 'File', 'BLB');
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (90023, 'DEMO_FILENAME', 'File name', 'CHR', 120);
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (90024, 'DEMO_ANSWER', 'Answer', 'CHR', 20);

INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL, Restricted)
  VALUES (90031, 'DEMO_PRIORITY', 'F', NULL, 'Y');
INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES (90032, 90031, 'H', 'High');
INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES (90033, 90031, 'M', 'Medium');
INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES (90034, 90031, 'L', 'Low');
INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL)
  VALUES (90035, 'DEMO_CUSTOMER_REF', 'L', 'SELECT Name FROM Customer WHERE ID = ?');

INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90121, 90011, 1, 'ID', 'Id', 'N', 90011);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90122, 90011, 2, 'SEQNR', 'Order', 'N', 90015);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90123, 90011, 3, 'TITLE', 'Title', 'Y', 90021);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain, Orv$CachedQuery)
  VALUES (90124, 90011, 4, 'PRIORITY', 'Priority', 'N', 90013, 90031);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain, Orv$CachedQuery)
  VALUES (90125, 90011, 5, 'CUSTOMER', 'Customer', 'N', 90011, 90035);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90126, 90011, 6, 'ATTACHMENT', 'Attachment', 'N', 90022);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90127, 90011, 7, 'ATTACHMENT_FILENAME', 'File name', 'N', 90023);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90128, 90011, 8, 'ANSWER', 'Answer', 'N', 90024);
UPDATE Orv$Column SET DisplayLength = 30 WHERE ID = 90125;
UPDATE Orv$Column SET UseGenerator = 'Y', IBGenerator = 'GEN_TASK' WHERE ID = 90121;

INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (90221, 'PK_TASK', 90011, 'Y', 'Y');
INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (90222, 90221, 90121, 1);
INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, Orv$RefColumn)
  VALUES (90321, 'FK1_TASK', 90011, 90125, 90001, 90101);
UPDATE Orv$Column SET Orv$ForeignKey = 90321 WHERE ID = 90125;

/* The customer search: name and city start with, status equals. */
INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed) VALUES (90501, 'CUSTOMER', 'Customers', 'Y');
INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias) VALUES (90502, 90501, 1, 90001, 'A');
INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Defaultdisplay, Orv$FilterOperator)
  VALUES (90503, 90501, 1, 90102, 90502, 'Y', 8);
INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Defaultdisplay, Orv$FilterOperator)
  VALUES (90504, 90501, 2, 90103, 90502, 'Y', 8);
INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Defaultdisplay, Orv$FilterOperator)
  VALUES (90505, 90501, 3, 90104, 90502, 'Y', 13);
INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible)
  VALUES (90506, 90501, 1, 90101, 90502, 'Y');
INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible)
  VALUES (90507, 90501, 2, 90102, 90502, 'Y');
INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible)
  VALUES (90508, 90501, 3, 90103, 90502, 'Y');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90411, 'FORM', 'TASKS', 'Tasks',
'Version = 5
Form
  Caption = Tasks
  AutoCommit = N
  Dataset
    Identifier = Task
    SQL = SELECT ID, SeqNr, Title, Priority, Customer, Attachment, Attachment_FileName, Answer FROM Task
    OrderBy = SeqNr
    FullTableScan = Y
  End
  Frame
    Identifier = Tasks
    Caption = Tasks
    Type = UP/DOWN
    Dataset = Task
    Location = 1
    InitialLayout = G
    SequenceField = SEQNR
    Fields = TITLE, PRIORITY, CUSTOMER, ATTACHMENT, ANSWER
    GridFields = TITLE, PRIORITY, ANSWER
    Action = action, none, AskDone, Ask whether done
  End
End
', 'procedure AnswerGiven(aButton: Integer);
begin
  Handler.MasterDataset.Edit;
  if aButton = 0 then
    Handler.MasterDataset.FieldByName(''ANSWER'').AsString := ''Done''
  else
    Handler.MasterDataset.FieldByName(''ANSWER'').AsString := ''Not yet'';
  Handler.MasterDataset.Post;
end;

procedure AskDone;
begin
  ShowDialog(''Task'', ''Is '' + Handler.MasterDataset.AsString(''TITLE'') + '' done?'', [''Yes'', ''No''], @AnswerGiven);
end;
');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90412, 'FORM', 'PICKCUSTOMERS', 'Pick customers',
'Version = 5
Form
  Caption = Pick customers
  Dataset
    Identifier = Customer
    SQL = SELECT ID, Name, City FROM Customer
    OrderBy = ID
    FullTableScan = Y
    ReadOnly = Y
  End
  Frame
    Identifier = Pick
    Caption = Pick customers
    Type = SELECTION
    Dataset = Customer
    Location = 1
    MultiSelect = Y
    DisplayGridRows = 10
  End
End
', '');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90413, 'FORM', 'CUSTOMERSEARCH', 'Find customers',
'Version = 5
Form
  Caption = Find customers
  Dataset
    Identifier = Customer
    SQL = SELECT ID, Name, City, Status FROM Customer
    OrderBy = ID
    SearchDefinition = CUSTOMER
    FullTableScan = Y
  End
  Frame
    Identifier = Found
    Caption = Customers
    Dataset = Customer
    Location = 1
    InitialLayout = G
    DisplayGridRows = 10
    ShowSearch = Y
  End
End
', '');

UPDATE Orv$View SET ViewScript =
'Version = 5
Menu
  Caption = Demo
  Menu
    Caption = Customers
    Action = form, Customers, Customers
    Action = wizard, NewOrder, Order wizard
    Action = form, CustomerSearch, Find customers
    Action = form, PickCustomers, Pick customers
  End
  Menu
    Caption = Tasks
    Action = form, Tasks, Tasks
  End
  Menu
    Caption = Session
    Action = action, CloseApplication, Log off
  End
End
' WHERE ID = 90403;

INSERT INTO Task (ID, SeqNr, Title, Priority, Customer) VALUES (1, 1, 'Call the bank', 'H', 1);
INSERT INTO Task (ID, SeqNr, Title, Priority, Customer) VALUES (2, 2, 'Send the invoices', 'M', 2);
INSERT INTO Task (ID, SeqNr, Title, Priority, Customer) VALUES (3, 3, 'Plan the visit', 'L', NULL);
INSERT INTO Task (ID, SeqNr, Title, Priority, Customer) VALUES (4, 4, 'Order paper', NULL, NULL);
SET GENERATOR Gen_Task TO 100;
COMMIT;
