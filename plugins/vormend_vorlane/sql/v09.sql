--@ script
ALTER TABLE Orv$Class ADD CONSTRAINT UC3_ORV$CLASS UNIQUE (Model_, Type_, Identifier);

--@ commit and restart
