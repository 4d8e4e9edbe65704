-- fails: an unterminated string swallows the rest of the script into one statement
CREATE DATABASE 'bad1.fdb' USER 'SYSDBA' PASSWORD 'masterkey';
CREATE TABLE T (ID INTEGER, Name VARCHAR(10));
INSERT INTO T VALUES (1, 'open);
INSERT INTO T VALUES (2, 'never');
