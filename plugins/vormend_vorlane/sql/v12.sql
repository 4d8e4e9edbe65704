-- Meta version 12. The identifiers and hot keys of the filter operators.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ commit

--@ script
SET AUTODDL ON;
UPDATE Orv$FilterOperator SET Identifier = '=', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 1;
UPDATE Orv$FilterOperator SET Identifier = '<', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 2;
UPDATE Orv$FilterOperator SET Identifier = '>', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 3;
UPDATE Orv$FilterOperator SET Identifier = '<=', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 4;
UPDATE Orv$FilterOperator SET Identifier = '>=', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 5;
UPDATE Orv$FilterOperator SET Identifier = '..', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 6;
UPDATE Orv$FilterOperator SET Identifier = '%', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 7;
UPDATE Orv$FilterOperator SET Identifier = '%-', HotKey = 189, SHIFTPRESSED = 'N' WHERE ID = 8;
UPDATE Orv$FilterOperator SET Identifier = '-%', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 9;
UPDATE Orv$FilterOperator SET Identifier = '#', HotKey = 51, SHIFTPRESSED = 'Y' WHERE ID = 10;
UPDATE Orv$FilterOperator SET Identifier = '!', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 11;
UPDATE Orv$FilterOperator SET Identifier = '<>', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 12;
UPDATE Orv$FilterOperator SET Identifier = '==', HotKey = NULL, SHIFTPRESSED = NULL WHERE ID = 13;
COMMIT;

--@ start
