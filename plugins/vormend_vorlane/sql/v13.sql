-- Meta version 13. Custom rules: rule type C, IsImplemented and Attribute_ of Orv$Rule.
-- Directives: --@ script, --@ commit and restart, --@ commit, --@ start.

--@ commit

--@ script
SET AUTODDL ON;
ALTER TABLE Orv$Rule ADD IsImplemented Orv$YesNo DEFAULT 'N' NOT NULL;
ALTER TABLE Orv$Rule ADD Attribute_ Orv$ID;
ALTER TABLE Orv$Rule ADD CONSTRAINT FK4_ORV$RULE FOREIGN KEY (Attribute_) REFERENCES Orv$Attribute (ID);
INSERT INTO Orv$RuleType (Code, Description) VALUES ('C', 'Custom');
COMMIT;

--@ start
