-- Meta version 17. The datatype LOG goes.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ script
DELETE FROM Orv$Datatype WHERE Code = 'LOG';

--@ commit and restart
