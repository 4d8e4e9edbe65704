--@ script
ALTER TABLE Orv$VD_Dataset ADD OverrideDelete Orv$YesNo;

--@ commit and restart
