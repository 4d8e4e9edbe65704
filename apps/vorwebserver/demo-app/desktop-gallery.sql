/*
  The desktop's control gallery in the demo application: the table
  GALLERYITEM has a column of every kind of edit control the generated
  screens make (text, masked text, decimal, logical, date, time, time stamp,
  memo, blob, a lookup list that allows adding, a restricted lookup list, a
  plain foreign key and a live lookup with an add button), with its
  metadata, the FORM view GALLERY (a grid above a record view of the same
  rows) and a few rows. Runs after demo-application.sql (it refers to its
  CUSTOMER and ORDERS tables).
*/

SET AUTODDL ON;

CREATE TABLE GalleryItem (
  ID INTEGER NOT NULL,
  Name VARCHAR(40) NOT NULL,
  Code VARCHAR(4),
  Price NUMERIC(7, 2),
  Active CHAR(1),
  DeliveryDate DATE,
  DeliveryTime TIME,
  ChangedAt TIMESTAMP,
  Customer INTEGER,
  Status CHAR(1),
  OrderRef INTEGER,
  Contact INTEGER,
  Notes BLOB SUB_TYPE TEXT,
  Picture BLOB,
  CONSTRAINT PK_GalleryItem PRIMARY KEY (ID),
  CONSTRAINT FK1_GalleryItem FOREIGN KEY (OrderRef) REFERENCES Orders (ID),
  CONSTRAINT FK2_GalleryItem FOREIGN KEY (Contact) REFERENCES Customer (ID)
);

CREATE GENERATOR Gen_GalleryItem;
GRANT SELECT, INSERT, UPDATE, DELETE ON GalleryItem TO ROLE Application;
GRANT USAGE ON GENERATOR Gen_GalleryItem TO ROLE Application;

SET AUTODDL OFF;

INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (91001, 'GALLERYITEM', 'Gallery item', 'Gallery items');

INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (91011, 'GALLERY_CODE', 'Code', 'STR', 4);
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_, Scale_) VALUES (91012, 'GALLERY_PRICE', 'Price', 'DEC', 7, 2);
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (91013, 'GALLERY_YESNO', 'Yes or no', 'LOG', 1);
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (91014, 'GALLERY_TIME', 'Time', 'TIM');
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (91015, 'GALLERY_STAMP', 'Time stamp', 'STA');
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (91016, 'GALLERY_PICTURE', 'Picture', 'BLB');

/* The lookups: customers by name (adding allowed), three fixed states, and
   the live name of a contact (a foreign key whose key is chosen by search). */
INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, AddAllowed, SQL)
  VALUES (91021, 'GALLERY_CUSTOMERS', 'C', 'Y', 'SELECT ID, Name FROM Customer ORDER BY Name');
INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, AddAllowed, SQL)
  VALUES (91022, 'GALLERY_STATES', 'C', 'N',
          'SELECT ''A'', ''Active'' FROM RDB$DATABASE UNION ALL SELECT ''B'', ''Blocked'' FROM RDB$DATABASE UNION ALL SELECT ''C'', ''Closed'' FROM RDB$DATABASE');
INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, AddAllowed, SQL)
  VALUES (91023, 'GALLERY_CONTACT', 'L', 'Y', 'SELECT Name FROM Customer WHERE ID = ?');

INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91101, 91001, 1, 'ID', 'Id', 'N', 90011);
UPDATE Orv$Column SET UseGenerator = 'Y', IBGenerator = 'GEN_GALLERYITEM' WHERE ID = 91101;
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91102, 91001, 2, 'NAME', 'Name', 'Y', 90012);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain, EditFormat)
  VALUES (91103, 91001, 3, 'CODE', 'Code', 'N', 91011, '&###');
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91104, 91001, 4, 'PRICE', 'Price', 'N', 91012);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91105, 91001, 5, 'ACTIVE', 'Active', 'N', 91013);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91106, 91001, 6, 'DELIVERYDATE', 'Delivery date', 'N', 90014);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91107, 91001, 7, 'DELIVERYTIME', 'Delivery time', 'N', 91014);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91108, 91001, 8, 'CHANGEDAT', 'Changed at', 'N', 91015);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain, Orv$CachedQuery)
  VALUES (91109, 91001, 9, 'CUSTOMER', 'Customer', 'N', 90011, 91021);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain, Orv$CachedQuery)
  VALUES (91110, 91001, 10, 'STATUS', 'Status', 'N', 90013, 91022);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91111, 91001, 11, 'ORDERREF', 'Order', 'N', 90011);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain, Orv$CachedQuery)
  VALUES (91112, 91001, 12, 'CONTACT', 'Contact', 'N', 90011, 91023);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91113, 91001, 13, 'NOTES', 'Notes', 'N', 90016);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (91114, 91001, 14, 'PICTURE', 'Picture', 'N', 91016);
UPDATE Orv$Column SET DisplayHeight = 3, DisplayLength = 40 WHERE ID = 91113;

INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (91201, 'PK_GALLERYITEM', 91001, 'Y', 'Y');
INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (91211, 91201, 91101, 1);
INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, Orv$RefColumn)
  VALUES (91301, 'FK1_GALLERYITEM', 91001, 91111, 90002, 90111);
INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, Orv$RefColumn)
  VALUES (91302, 'FK2_GALLERYITEM', 91001, 91112, 90001, 90101);
UPDATE Orv$Column SET Orv$ForeignKey = 91301 WHERE ID = 91111;
UPDATE Orv$Column SET Orv$ForeignKey = 91302 WHERE ID = 91112;

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (91401, 'FORM', 'GALLERY', 'Control gallery',
'Version = 5
Form
  Caption = Control gallery
  Dataset
    Identifier = GalleryItem
    SQL = SELECT G.ID, G.Name, G.Code, G.Price, G.Active, G.DeliveryDate, G.DeliveryTime, G.ChangedAt, G.Customer, G.Status, G.OrderRef, G.Contact, (SELECT C.Name FROM Customer C WHERE C.ID = G.Contact) AS FK_CONTACT, G.Notes, G.Picture FROM GalleryItem G
    OrderBy = G.ID
    FullTableScan = Y
  End
  Frame
    Identifier = Items
    Caption = Gallery items
    Dataset = GalleryItem
    Location = 1
    InitialLayout = G
    DisplayGridRows = 8
  End
  Frame
    Identifier = Item
    Caption = Gallery item
    Dataset = GalleryItem
    Location = 2
    InitialLayout = R
  End
End
', '');

COMMIT;

INSERT INTO GalleryItem (ID, Name, Code, Price, Active, DeliveryDate, DeliveryTime, ChangedAt, Customer, Status, OrderRef, Contact, Notes)
  VALUES (1, 'Bolt M6', 'B100', 0.15, 'Y', '2026-03-02', '09:30', '2026-03-01 16:45:00', 2, 'A', 21, 3,
          'Zinc plated, sold per piece. Ask the warehouse for boxes of 500.');
INSERT INTO GalleryItem (ID, Name, Code, Price, Active, DeliveryDate, DeliveryTime, ChangedAt, Customer, Status, OrderRef, Contact, Notes)
  VALUES (2, 'Nut M6', 'N200', 0.05, 'Y', '2026-03-05', '14:00', '2026-03-02 08:10:00', 5, 'B', 31, 5, NULL);
INSERT INTO GalleryItem (ID, Name, Code, Price, Active, DeliveryDate, Customer, Status, Contact)
  VALUES (3, 'Toolbox', 'T400', 24.95, 'N', '2026-04-01', 7, 'C', 7);
SET GENERATOR Gen_GalleryItem TO 3;
COMMIT;
