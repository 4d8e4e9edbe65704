// ----------------------------------------------------------------------------
// Checks
// 

SET SUPPRESS_ERROR ON;

// Change: Domain of Column ITEM.STATUS changes.
// Check: Check the column does not contain data.
CHECK SELECT FIRST 1 * FROM ITEM WHERE STATUS IS NOT NULL;

// Change: Domain of Column STOCK.QTY changes.
// Check: Check the column does not contain data.
CHECK SELECT FIRST 1 * FROM STOCK WHERE QTY IS NOT NULL;

SET SUPPRESS_ERROR OFF;

// ----------------------------------------------------------------------------
// Data definition and manipulation code
// 

// Rename domain D_NOTE to D_REMARK
CREATE DOMAIN D_REMARK AS Varchar(200) DEFAULT 'it''s new';
ALTER TABLE OLD_T ADD TMP$NAME D_REMARK;
ALTER TABLE ITEM ADD TMP$NOTE D_REMARK;
UPDATE OLD_T SET TMP$NAME=NAME;
UPDATE ITEM SET TMP$NOTE=NOTE;
ALTER TABLE OLD_T DROP NAME;
ALTER TABLE ITEM DROP NOTE;
DROP DOMAIN D_NOTE;
ALTER TABLE OLD_T ADD NAME D_REMARK;
ALTER TABLE ITEM ADD NOTE D_REMARK;
UPDATE OLD_T SET NAME=TMP$NAME;
UPDATE ITEM SET NOTE=TMP$NOTE;
ALTER TABLE OLD_T DROP TMP$NAME;
ALTER TABLE ITEM DROP TMP$NOTE;
// Do not remove the next line! It is required to update the Vorlane repository after the domain has been renamed.
UPDATE Orv$Domain SET SyncIdentifier = 'D_REMARK' WHERE SyncIdentifier = 'D_NOTE';

// Create domain D_QTY
CREATE DOMAIN D_QTY AS Integer;

// Change value rule of domain D_STATUS
CREATE DOMAIN TMP$D_STATUS AS Char(1) CHECK ( VALUE IS NULL OR VALUE IN ('A', 'B', 'C') );
ALTER TABLE ITEM ADD TMP$STATUS TMP$D_STATUS;
UPDATE ITEM SET TMP$STATUS=STATUS;
ALTER TABLE ITEM DROP STATUS;
DROP DOMAIN D_STATUS;
CREATE DOMAIN D_STATUS AS Char(1) CHECK ( VALUE IS NULL OR VALUE IN ('A', 'B', 'C') );
ALTER TABLE ITEM ADD STATUS D_STATUS;
UPDATE ITEM SET STATUS=TMP$STATUS;
ALTER TABLE ITEM DROP TMP$STATUS;
DROP DOMAIN TMP$D_STATUS;

// Rename table STOCK to STOCK_ITEM
CREATE TABLE STOCK_ITEM (
   CODE D_CODE,
   QTY D_AMOUNT
);

GRANT ALL ON STOCK_ITEM TO Application;
GRANT ALL ON STOCK_ITEM TO Development;

INSERT INTO STOCK_ITEM (CODE,QTY)
  SELECT CODE,QTY FROM STOCK;
COMMIT;
DROP TABLE STOCK;
// Do not remove the next line! It is required to update the Vorlane repository after the table has been renamed.
UPDATE Orv$Table SET SyncIdentifier = 'STOCK_ITEM' WHERE SyncIdentifier = 'STOCK';

// Create table SUPPLIER
CREATE TABLE SUPPLIER (
   NAME D_CODE NOT NULL
);

GRANT ALL ON SUPPLIER TO Application;
GRANT ALL ON SUPPLIER TO Development;

// Delete table OLD_T
DROP TABLE OLD_T;

// Rename column NOTE to REMARK
ALTER TABLE ITEM ADD REMARK D_REMARK;
UPDATE ITEM SET REMARK=NOTE;
ALTER TABLE ITEM DROP NOTE;
// Do not remove the next line! It is required to update the Vorlane repository after the column has been renamed.
UPDATE Orv$Column
SET SyncIdentifier = 'REMARK'
WHERE 
   Orv$Table = (SELECT ID FROM Orv$Table WHERE SyncIdentifier = 'ITEM') AND 
   SyncIdentifier = 'NOTE';

// Create column QTY
ALTER TABLE ITEM ADD QTY D_QTY;

// Change default value of column QTY
// Change domain of column QTY
ALTER TABLE STOCK_ITEM ADD TMP$QTY D_QTY DEFAULT 1;
UPDATE STOCK_ITEM SET TMP$QTY=QTY;
ALTER TABLE STOCK_ITEM DROP QTY;
ALTER TABLE STOCK_ITEM ADD QTY D_QTY DEFAULT 1;
UPDATE STOCK_ITEM SET QTY=TMP$QTY;
ALTER TABLE STOCK_ITEM DROP TMP$QTY;

// Delete column AMOUNT
ALTER TABLE ITEM DROP AMOUNT;

// Drop domain D_AMOUNT
DROP DOMAIN D_AMOUNT;

COMMIT;
