--@ script
DELETE FROM Orv$Datatype WHERE Code = 'LOG';

--@ commit and restart
