--@ script
ALTER TABLE Orv$FilterOperator ALTER Description POSITION 2;

--@ commit and restart
