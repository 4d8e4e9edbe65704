/*
  The web search of the demo application beyond the customer search (runs
  after web-controls.sql, which makes TASK and the search CUSTOMER).

  TASK gets a due date (DUE). The search definition TASK has a condition of
  every kind of control: the title (starts with), the customer (a reference,
  chosen through the customer search), the due date (from that day on, a
  date input) and the attachment (a blob, containing a text); FORM FINDTASKS
  searches through it. WIZARD NEWTASKCUSTOMER starts with a search page over
  the customers: a search that finds nothing asks whether to search again or
  add a customer. FORM BROWSETASKS has a frame bar: a sort order, a field
  list and filters on the priority (a lookup of fixed values), on the due
  date (options of the definition) and on the title (typed).
*/

SET AUTODDL ON;

ALTER TABLE Task ADD Due DATE;

SET AUTODDL OFF;

INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90129, 90011, 9, 'DUE', 'Due', 'N', 90014);

UPDATE Task SET Due = DATE '2026-03-01' WHERE ID = 1;
UPDATE Task SET Due = DATE '2026-03-15', Attachment = 'the invoices of march', Attachment_FileName = 'invoices.txt'
  WHERE ID = 2;
UPDATE Task SET Due = DATE '2026-04-01' WHERE ID = 3;

/* The task search: title starts with, customer, due from, attachment containing. */
INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed) VALUES (90511, 'TASK', 'Tasks', 'Y');
INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias) VALUES (90512, 90511, 1, 90011, 'A');
INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Defaultdisplay, Orv$FilterOperator)
  VALUES (90513, 90511, 1, 90123, 90512, 'Y', 8);
INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Defaultdisplay, Orv$FilterOperator)
  VALUES (90514, 90511, 2, 90125, 90512, 'Y', 13);
INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Defaultdisplay, Orv$FilterOperator)
  VALUES (90515, 90511, 3, 90129, 90512, 'Y', 5);
INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Defaultdisplay, Orv$FilterOperator)
  VALUES (90516, 90511, 4, 90126, 90512, 'Y', 7);
INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible)
  VALUES (90517, 90511, 1, 90121, 90512, 'Y');
INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible)
  VALUES (90518, 90511, 2, 90123, 90512, 'Y');
INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible)
  VALUES (90519, 90511, 3, 90129, 90512, 'Y');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90461, 'FORM', 'FINDTASKS', 'Find tasks',
'Version = 5
Form
  Caption = Find tasks
  Dataset
    Identifier = Task
    SQL = SELECT ID, Title, Customer, Due, Attachment, Attachment_FileName FROM Task
    OrderBy = ID
    SearchDefinition = TASK
    FullTableScan = Y
  End
  Frame
    Identifier = Found
    Caption = Tasks
    Dataset = Task
    Location = 1
    InitialLayout = G
    GridFields = ID, TITLE, DUE
    ShowSearch = Y
  End
End
', '');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90462, 'WIZA', 'NEWTASKCUSTOMER', 'Customer of a task',
'Version = 5
Wizard
  AllowCancel = Y
  Dataset
    Identifier = Customer
    SQL = SELECT ID, Name, City, Status FROM Customer
    OrderBy = ID
    SearchDefinition = CUSTOMER
    FullTableScan = Y
  End
  Page
    Identifier = Find
    Caption = Find the customer
    Type = SEARCH
    Dataset = Customer
    Fields = NAME, CITY
    NextPage = Details
  End
  Page
    Identifier = Details
    Caption = The customer
    Dataset = Customer
    Fields = NAME, CITY, STATUS
    BackPage = Find
  End
End
', '');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90463, 'FORM', 'BROWSETASKS', 'Browse tasks',
'Version = 5
Form
  Caption = Browse tasks
  Dataset
    Identifier = Task
    SQL = SELECT ID, SeqNr, Title, Priority, Due FROM Task
    OrderBy = ID
    FullTableScan = Y
  End
  Frame
    Identifier = Browse
    Caption = Tasks
    Dataset = Task
    Location = 1
    InitialLayout = G
    GridFields = ID, TITLE, PRIORITY, DUE
    FrameBar
      OrderBy = Number = ID
      OrderBy = Title = TITLE
      OrderBy = Due, DUE, TITLE
      GridFields = Short = ID, TITLE
      FilterFields = PRIORITY
      FilterField
        Name = Due
        Option = In March, DUE BETWEEN ''2026-03-01'' AND ''2026-03-31''
        Option = Later, DUE > ''2026-03-31''
      End
      FilterFields = TITLE
    End
  End
End
', '');

-- a menu "Search" with the forms of this script, before the menu "Session"
UPDATE Orv$View SET ViewScript = REPLACE(ViewScript, '  Menu' || ASCII_CHAR(10) || '    Caption = Session',
  '  Menu' || ASCII_CHAR(10) || '    Caption = Search' || ASCII_CHAR(10) || '    Action = form, FindTasks, Find tasks'
  || ASCII_CHAR(10) || '    Action = wizard, NewTaskCustomer, Customer of a task'
  || ASCII_CHAR(10) || '    Action = form, BrowseTasks, Browse tasks'
  || ASCII_CHAR(10) || '  End' || ASCII_CHAR(10) || '  Menu' || ASCII_CHAR(10) || '    Caption = Session')
  WHERE Identifier = 'DEMO' AND Orv$ViewType = 'MENU';

COMMIT;
