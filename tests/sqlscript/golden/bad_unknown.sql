-- fails: HELP of an unknown word, then a word that is neither a command nor SQL
CREATE DATABASE 'bad3.fdb' USER 'SYSDBA' PASSWORD 'masterkey';
HELP FROBNICATE;
FROBNICATE ALL;
SELECT 1 FROM RDB$DATABASE;
