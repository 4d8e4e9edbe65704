-- fails: a statement error in the middle stops the script; what ran before stays
CREATE DATABASE 'bad2.fdb' USER 'SYSDBA' PASSWORD 'masterkey';
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);
INSERT INTO T VALUES (1);
INSERT INTO T VALUES (1);
INSERT INTO T VALUES (2);
