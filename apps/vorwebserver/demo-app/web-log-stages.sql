/*
  The stages of a case's log in the demo application: the table STAGELOG
  holds the action lines of one case with the action type's description,
  the action's deadline and the two deadlines of its stage; the lines run
  through three stages (an intake in time, an offer past its deadline, a
  delivery without deadlines). The FORM view LOGSTAGES shows them as a log
  bar (the LOGBAR frame). The view is not in the menu; it is opened by its
  ID.
*/

SET AUTODDL ON;

CREATE TABLE StageLog (
  ID INTEGER NOT NULL,
  ActieType VARCHAR(20),
  ActieTypeOmschr VARCHAR(40),
  DatumTijd_Actie TIMESTAMP,
  DeadLine_Action TIMESTAMP,
  DeadLine_Stage1 TIMESTAMP,
  DeadLine_Stage2 TIMESTAMP,
  CONSTRAINT PK_StageLog PRIMARY KEY (ID)
);
GRANT SELECT, INSERT, UPDATE, DELETE ON StageLog TO ROLE Application;

SET AUTODDL OFF;

INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (98003, 'STAGELOG', 'Stage line', 'Stage lines');
INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (98017, 'STAGELOG_STAGE', 'Stage', 'STR', 40);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (98141, 98003, 1, 'ID', 'Id', 'N', 90011);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (98142, 98003, 2, 'ACTIETYPE', 'Action type', 'N', 98016);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (98143, 98003, 3, 'ACTIETYPEOMSCHR', 'Stage', 'N', 98017);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (98144, 98003, 4, 'DATUMTIJD_ACTIE', 'Action at', 'N', 98015);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (98145, 98003, 5, 'DEADLINE_ACTION', 'Action deadline', 'N', 98015);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (98146, 98003, 6, 'DEADLINE_STAGE1', 'Stage deadline', 'N', 98015);
INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain)
  VALUES (98147, 98003, 7, 'DEADLINE_STAGE2', 'Last stage deadline', 'N', 98015);
INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (98203, 'PK_STAGELOG', 98003, 'Y', 'Y');
INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (98213, 98203, 98141, 1);

INSERT INTO StageLog VALUES (1, 'INTAKE', 'Intake', '2026-02-02 09:00', '2026-02-03 17:00', '2026-02-03 17:00',
                             '2026-02-05 17:00');
INSERT INTO StageLog VALUES (2, 'INTAKE', 'Intake', '2026-02-03 10:00', '2026-02-03 17:00', '2026-02-03 17:00',
                             '2026-02-05 17:00');
INSERT INTO StageLog VALUES (3, 'OFFER', 'Offer', '2026-02-09 11:00', '2026-02-06 17:00', '2026-02-06 17:00',
                             '2026-02-10 17:00');
INSERT INTO StageLog VALUES (4, 'DELIVERY', 'Delivery', NULL, NULL, NULL, NULL);

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript) VALUES (98404, 'FORM', 'LOGSTAGES', 'Log stages',
'Version = 5
Form
  Caption = Log stages
  AutoCommit = N
  Dataset
    Identifier = StageLog
    SQL = SELECT ID, ActieType, ActieTypeOmschr, DatumTijd_Actie, DeadLine_Action, DeadLine_Stage1, DeadLine_Stage2 FROM StageLog
    OrderBy = ID
    FullTableScan = Y
  End
  Frame
    Identifier = Stages
    Caption = Stages
    Type = LOGBAR
    Dataset = StageLog
    Location = 1
  End
End
');
