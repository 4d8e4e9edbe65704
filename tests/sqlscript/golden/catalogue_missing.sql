-- fails: DESCRIBE of a named object that does not exist
CREATE DATABASE 'catm.fdb' USER 'SYSDBA' PASSWORD 'masterkey';
DESCRIBE TRIGGER;
DESCRIBE TRIGGER NoSuchTrigger;
SELECT 1 FROM RDB$DATABASE;
