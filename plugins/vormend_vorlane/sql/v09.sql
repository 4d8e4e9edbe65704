-- Meta version 9. The identifiers of classes are unique per model and class type.
-- The step refuses first while two classes of one type share an identifier.

--@ script
ALTER TABLE Orv$Class ADD CONSTRAINT UC3_ORV$CLASS UNIQUE (Model_, Type_, Identifier);

--@ commit and restart
