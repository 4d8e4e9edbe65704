/*
  Two detail tabs under one master in the demo application: the FORM view
  ORDERSANDTASKS shows the customers in a grid and, below them, a tab with
  their orders and a tab with their tasks. A detail tab reads its rows when
  it is shown and follows the customer from then on. Runs after
  web-controls.sql (it needs its TASK table and writes the menu after it):
  the form joins the menu "Tasks".
*/

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90421, 'FORM', 'ORDERSANDTASKS', 'Orders and tasks',
'Version = 5
Form
  Caption = Orders and tasks
  AutoCommit = N
  Dataset
    Identifier = Customer
    SQL = SELECT ID, Name, City FROM Customer
    OrderBy = ID
    FullTableScan = Y
  End
  Dataset
    Identifier = Orders
    SQL = SELECT ID, Customer, OrderDate, Amount FROM Orders
    OrderBy = OrderDate
    Relation = FK1_ORDERS
  End
  Dataset
    Identifier = Task
    SQL = SELECT ID, SeqNr, Title, Priority, Customer FROM Task
    OrderBy = SeqNr
    Relation = FK1_TASK
  End
  Frame
    Identifier = Customers
    Caption = Customers
    Dataset = Customer
    Location = 1
    InitialLayout = G
    DisplayGridRows = 10
  End
  Frame
    Identifier = Orders
    Caption = Orders
    Dataset = Orders
    Location = 2
    InitialLayout = G
    DisplayGridRows = 5
  End
  Frame
    Identifier = Tasks
    Caption = Tasks
    Dataset = Task
    Location = 2
    InitialLayout = G
    DisplayGridRows = 5
  End
End
', '');

UPDATE Orv$View SET ViewScript = REPLACE(ViewScript, '    Action = form, Tasks, Tasks',
  '    Action = form, Tasks, Tasks' || ASCII_CHAR(10) || '    Action = form, OrdersAndTasks, Orders and tasks')
  WHERE Identifier = 'DEMO' AND Orv$ViewType = 'MENU';

COMMIT;
