-- Meta version 5. The description of the filter operators becomes their second column.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ script
ALTER TABLE Orv$FilterOperator ALTER Description POSITION 2;

--@ commit and restart
