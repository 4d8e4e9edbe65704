-- fails: an unterminated string is refused before it reaches the server
CREATE DATABASE 'bad1.fdb' USER 'SYSDBA' PASSWORD 'masterkey';
CREATE TABLE T (ID INTEGER, Name VARCHAR(10));
INSERT INTO T VALUES (1, 'open);
INSERT INTO T VALUES (2, 'never');
