-- Meta version 20. OverrideDelete on the dataset definitions.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ script
ALTER TABLE Orv$VD_Dataset ADD OverrideDelete Orv$YesNo;

--@ commit and restart
