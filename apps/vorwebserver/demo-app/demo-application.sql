/*
  The demo application of "make run": customers and their orders, defined the
  way every application is, as rows of the system tables. Runs once on a new
  demo project database (vornewproject), as its owner.

  Tables CUSTOMER and ORDERS with their metadata (tables, domains, columns,
  indexes and the foreign key that makes ORDERS.CUSTOMER a lookup of
  CUSTOMER), the FORM view CUSTOMERS (customers in a 20-row grid, their
  orders as the detail; its changes are committed when it closes, so a row
  posted stays locked for other users until then), the WIZARD NEWORDER (a new
  order: its customer from the cached list DEMO_CUSTOMERS, its date and
  amount, then a remark), the MENU view of the application "Demo", and a few
  hundred rows. New rows take their keys from the generators.
*/

SET AUTODDL ON;

CREATE TABLE Customer (
  ID INTEGER NOT NULL,
  Name VARCHAR(40) NOT NULL,
  City VARCHAR(40),
  Status CHAR(1),
  CONSTRAINT PK_Customer PRIMARY KEY (ID)
);

CREATE TABLE Orders (
  ID INTEGER NOT NULL,
  Customer INTEGER NOT NULL,
  OrderDate DATE NOT NULL,
  Amount INTEGER,
  Remark BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_Orders PRIMARY KEY (ID),
  CONSTRAINT FK1_Orders FOREIGN KEY (Customer) REFERENCES Customer (ID)
);

CREATE GENERATOR Gen_Customer;
CREATE GENERATOR Gen_Orders;

GRANT SELECT, INSERT, UPDATE, DELETE ON Customer TO ROLE Application;
GRANT SELECT, INSERT, UPDATE, DELETE ON Orders TO ROLE Application;
GRANT USAGE ON GENERATOR Gen_Customer TO ROLE Application;
GRANT USAGE ON GENERATOR Gen_Orders TO ROLE Application;

SET AUTODDL OFF;

INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (90001, 'CUSTOMER', 'Customer', 'Customers');
INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (90002, 'ORDERS', 'Order', 'Orders');

INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (90011, 'DEMO_KEY', 'Key', 'INT');
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (90012, 'DEMO_NAME', 'Name', 'CHR', 40);
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (90013, 'DEMO_STATUS', 'Status', 'CHR', 1);
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (90014, 'DEMO_DATE', 'Date', 'DAT');
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (90015, 'DEMO_AMOUNT', 'Amount', 'INT');
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (90016, 'DEMO_NOTE', 'Note', 'MEM', 400);

INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90101, 90001, 1, 'ID', 'Id', 'N', 90011);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90102, 90001, 2, 'NAME', 'Name', 'Y', 90012);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90103, 90001, 3, 'CITY', 'City', 'N', 90012);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90104, 90001, 4, 'STATUS', 'Status', 'N', 90013);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90111, 90002, 1, 'ID', 'Id', 'N', 90011);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90112, 90002, 2, 'CUSTOMER', 'Customer', 'Y', 90011);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90113, 90002, 3, 'ORDERDATE', 'Order date', 'Y', 90014);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90114, 90002, 4, 'AMOUNT', 'Amount', 'N', 90015);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (90115, 90002, 5, 'REMARK', 'Remark', 'N', 90016);
UPDATE Orv$Column SET DisplayHeight = 3, DisplayLength = 40 WHERE ID = 90115;
/* the keys of new rows come from the generators */
UPDATE Orv$Column SET UseGenerator = 'Y', IBGenerator = 'GEN_CUSTOMER' WHERE ID = 90101;
UPDATE Orv$Column SET UseGenerator = 'Y', IBGenerator = 'GEN_ORDERS' WHERE ID = 90111;

INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (90201, 'PK_CUSTOMER', 90001, 'Y', 'Y');
INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (90211, 90201, 90101, 1);
INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (90202, 'PK_ORDERS', 90002, 'Y', 'Y');
INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (90212, 90202, 90111, 1);
INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, Orv$RefColumn)
  VALUES (90301, 'FK1_ORDERS', 90002, 90112, 90001, 90101);
UPDATE Orv$Column SET Orv$ForeignKey = 90301 WHERE ID = 90112;
/* an order's customer is chosen from the list of customers, kept in the
   cache database and fetched again when a form that changed customers closes */
INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL, Restricted)
  VALUES (90311, 'DEMO_CUSTOMERS', 'C', 'SELECT ID, Name FROM Customer ORDER BY Name', 'Y');
UPDATE Orv$Column SET Orv$CachedQuery = 90311 WHERE ID = 90112;

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90401, 'FORM', 'CUSTOMERS', 'Customers',
'Version = 5
Form
  Caption = Customers
  AutoCommit = N
  InvalidateDependingLookups = Y
  Dataset
    Identifier = Customer
    SQL = SELECT ID, Name, City, Status FROM Customer
    OrderBy = ID
    FullTableScan = Y
  End
  Dataset
    Identifier = Orders
    SQL = SELECT ID, Customer, OrderDate, Amount, Remark FROM Orders
    OrderBy = OrderDate
    Relation = FK1_ORDERS
  End
  Frame
    Identifier = Customers
    Caption = Customers
    Dataset = Customer
    Location = 1
    InitialLayout = G
    DisplayGridRows = 20
    Action = action, none, CheckCustomer, Check customer
  End
  Frame
    Identifier = Details
    Caption = Details
    Dataset = Customer
    Location = 1
    InitialLayout = R
  End
  Frame
    Identifier = Orders
    Dataset = Orders
    Location = 2
    InitialLayout = G
    DisplayGridRows = 6
  End
End
', 'procedure RegisterHandlers;
begin
  RegisterHandler(rAction, ''CheckCustomer'', ''CHECKCUSTOMER'');
end;

procedure CheckCustomer;
begin
  EUsr(''Customer '' + Handler.MasterDataset.AsString(''NAME'') + '' cannot be checked: the check is not configured.'');
end;
');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90402, 'WIZA', 'NEWORDER', 'Order wizard',
'Version = 5
Wizard
  AllowCancel = Y
  Dataset
    Identifier = Orders
    SQL = SELECT ID, Customer, OrderDate, Amount, Remark FROM Orders WHERE ID IS NULL
    OrderBy = ID
    AutoOpen = Y
    AutoInsert = Y
  End
  Page
    Identifier = One
    Dataset = Orders
    Fields = CUSTOMER, ORDERDATE, AMOUNT
    NextPage = Two
  End
  Page
    Identifier = Two
    Dataset = Orders
    Fields = REMARK
    BackPage = One
  End
End
', '');

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (90403, 'MENU', 'DEMO', 'Demo',
'Version = 5
Menu
  Caption = Demo
  Menu
    Caption = Customers
    Action = form, Customers, Customers
    Action = wizard, NewOrder, Order wizard
  End
  Menu
    Caption = Session
    Action = action, CloseApplication, Log off
  End
End
', '');

COMMIT;

SET TERM ^;
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
  DECLARE k INTEGER;
BEGIN
  WHILE (i <= 300) DO
  BEGIN
    INSERT INTO Customer (ID, Name, City, Status)
      VALUES (:i, 'Customer ' || LPAD(:i, 3, '0'),
              DECODE(MOD(:i, 5), 0, 'Amsterdam', 1, 'Utrecht', 2, 'Leiden', 3, 'Delft', 'Gouda'),
              DECODE(MOD(:i, 3), 0, 'A', 1, 'B', 'C'));
    k = 1;
    WHILE (k <= MOD(:i, 4)) DO
    BEGIN
      INSERT INTO Orders (ID, Customer, OrderDate, Amount)
        VALUES (:i * 10 + :k, :i, DATEADD(:i + :k DAY TO DATE '2026-01-01'), :i * 7 + :k);
      k = k + 1;
    END
    i = i + 1;
  END
END^
SET TERM ;^
SET GENERATOR Gen_Customer TO 300;
SET GENERATOR Gen_Orders TO 4000;
COMMIT;
