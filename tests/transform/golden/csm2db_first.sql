// ----------------------------------------------------------------------------
// Data definition and manipulation code
// 

// Create domain D_AMOUNT
CREATE DOMAIN D_AMOUNT AS Numeric(15, 2) DEFAULT 0;

// Create domain D_CODE
CREATE DOMAIN D_CODE AS Varchar(10) NOT NULL;

// Create domain D_KEY
CREATE DOMAIN D_KEY AS Varchar(10) NOT NULL;

// Create domain D_NOTE
CREATE DOMAIN D_NOTE AS Varchar(200) DEFAULT 'it''s new';

// Create domain D_STATUS
CREATE DOMAIN D_STATUS AS Char(1) CHECK ( VALUE IS NULL OR VALUE IN ('A', 'B') );

// Create table ITEM
CREATE TABLE ITEM (
   CODE D_CODE NOT NULL,
   AMOUNT D_AMOUNT,
   STATUS D_STATUS,
   NOTE D_NOTE
);

GRANT ALL ON ITEM TO Application;
GRANT ALL ON ITEM TO Development;

// Create table OLD_T
CREATE TABLE OLD_T (
   NAME D_NOTE
);

GRANT ALL ON OLD_T TO Application;
GRANT ALL ON OLD_T TO Development;

// Create table STOCK
CREATE TABLE STOCK (
   CODE D_KEY,
   QTY D_AMOUNT
);

GRANT ALL ON STOCK TO Application;
GRANT ALL ON STOCK TO Development;

COMMIT;
