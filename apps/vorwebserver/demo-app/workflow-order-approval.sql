/*
  The small workflow of the demo application: an order approval (runs after
  demo-application.sql: it uses the tables CUSTOMER and ORDERS).

  WORKFLOW "Order approval" (node 98500) on the case table ORDERS, its rows
  in the action table ORDERACTION:
    Init > Enter order (the wizard APPROVEORDER) > Within the limit? (a
    decision on the order's amount) > Confirm order (code: marks the order
    approved) > Final
                                         > Refused (reject) for an amount over 1000.
  Finishing the wizard resumes the workflow from "Enter order", so the web
  and the desktop run it alike. The stored diagram "Order approval" places
  the nodes. Two roles take part in the order entry; its use case, the
  processes "Take orders" and "Approve orders" and their flows feed the
  process and workflow browsers.
*/

SET AUTODDL ON;

CREATE TABLE OrderAction (
  ID INTEGER NOT NULL,
  Type_ VARCHAR(10),
  WorkflowNode INTEGER,
  Case_ VARCHAR(40),
  DT_Insert TIMESTAMP,
  User_Insert INTEGER,
  DT_Cancel TIMESTAMP,
  User_Cancel INTEGER,
  DT_Exec TIMESTAMP,
  User_Exec INTEGER,
  CONSTRAINT PK_OrderAction PRIMARY KEY (ID)
);

CREATE GENERATOR gOrderAction;
GRANT SELECT, INSERT, UPDATE, DELETE ON OrderAction TO ROLE Application;
GRANT USAGE ON GENERATOR gOrderAction TO ROLE Application;
/* the key trigger in the form the transformation writes, so the model takes
   the generator as the table's own and forward engineering keeps it */
SET TERM ^;
CREATE TRIGGER TGORDERACTION FOR OrderAction ACTIVE BEFORE INSERT POSITION 0
AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GORDERACTION,1); END^
SET TERM ;^

SET AUTODDL OFF;

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (98520, 'WIZA', 'APPROVEORDER', 'Order for approval',
'Version = 5
Wizard
  AllowCancel = Y
  WorkflowNode = 98502
  Dataset
    Identifier = Orders
    SQL = SELECT ID, Customer, OrderDate, Amount, Remark FROM Orders WHERE ID IS NULL
    OrderBy = ID
    AutoOpen = Y
    AutoInsert = Y
  End
  Page
    Identifier = One
    Dataset = Orders
    Fields = CUSTOMER, ORDERDATE, AMOUNT
  End
End
', '');

-- the wizard in the menu "Customers", after the order wizard
UPDATE Orv$View SET ViewScript = REPLACE(ViewScript, '    Action = wizard, NewOrder, Order wizard',
  '    Action = wizard, NewOrder, Order wizard' || ASCII_CHAR(10) || '    Action = wizard, ApproveOrder, Order for approval')
  WHERE Identifier = 'DEMO' AND Orv$ViewType = 'MENU';

INSERT INTO Orv$Role (ID, Identifier, Name, Rank) VALUES (98530, 'SALES', '(1) Sales', 1);
INSERT INTO Orv$Role (ID, Identifier, Name, Rank) VALUES (98531, 'MANAGEMENT', '(2) Management', 2);
INSERT INTO Orv$UserRole (ID, Orv$User, Orv$Role) SELECT 98532, ID, 98530 FROM Orv$User WHERE LoginName = 'DEMO';

-- the use case of the order entry
INSERT INTO Orv$UC (ID, Level_, Name, SeqNr) VALUES (98540, 3, 'Enter an order for approval', 1);
INSERT INTO Orv$UC_Scenario (ID, SeqNr, Type_, UseCase) VALUES (98541, 1, 'MS', 98540);
INSERT INTO Orv$UC_ScenarioStep (ID, Scenario, SeqNr, Description) VALUES (98542, 98541, 1, 'The salesperson enters the customer, the date and the amount.');
INSERT INTO Orv$UC_ScenarioStep (ID, Scenario, SeqNr, Description) VALUES (98543, 98541, 2, '<LD>An amount up to 1000 (100% of the limit) is approved at once.');
INSERT INTO Orv$UC_ScenarioStep (ID, Scenario, SeqNr, Description) VALUES (98544, 98541, 3, '<LS>The order is marked approved.');
INSERT INTO Orv$UC_Scenario (ID, SeqNr, Type_, UseCase, Condition, BranchStep) VALUES (98545, 2, 'EX', 98540, 'Amount over 1000', 98543);
INSERT INTO Orv$UC_ScenarioStep (ID, Scenario, SeqNr, Description) VALUES (98546, 98545, 1, '<LA>The order is refused.');
INSERT INTO Orv$UC_ExtraText (ID, UseCase, Type_, Text) VALUES (98547, 98540, 1, 'Management sets the limit.');

-- the workflow, its settings, nodes and lines
INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name, Description) VALUES (98500, 2, 0, NULL, 'Order approval', 'Orders up to 1000 are approved, larger ones refused.');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98580, 98500, 'Case master table', '');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98581, 98500, 'Case master table - Key column', '');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98582, 98500, 'Case table - Master column', '');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98583, 98500, 'Case table', 'Orders');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98584, 98500, 'Case table - Key column', 'ID');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98585, 98500, 'Action table', 'OrderAction');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98586, 98500, 'Action table - Key column', 'ID');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98587, 98500, 'Action table - Type column', 'Type_');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98588, 98500, 'Action table - WorkflowNode column', 'WorkflowNode');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98589, 98500, 'Action table - Case column', 'Case_');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98590, 98500, 'Action table - DT Insert column', 'DT_Insert');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98591, 98500, 'Action table - User Insert column', 'User_Insert');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98592, 98500, 'Action table - DT Cancel column', 'DT_Cancel');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98593, 98500, 'Action table - User Cancel column', 'User_Cancel');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98594, 98500, 'Action table - DT Exec column', 'DT_Exec');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98595, 98500, 'Action table - User Exec column', 'User_Exec');
INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (98596, 98500, 'Action Type System', 'SYS');

INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (98501, 1, 0, 98500, 'Init');
INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name, Description, View_, UseCase) VALUES (98502, 2, 2, 98500, 'Enter order', 'The order is entered in the wizard.', 98520, 98540);
INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name, Description, Code) VALUES (98503, 4, 0, 98500, 'Within the limit?', 'The amount decides.',
'function Execute(aCaseKey: String): Integer;
var
  lQuery: TcQuery;
begin
  lQuery := TA.ExecQryF(''SELECT Amount FROM Orders WHERE ID = %d'', [StrToInt(aCaseKey)]);
  try
    if lQuery.FieldByName(''Amount'').AsInteger <= 1000 then
      Result := 98504
    else
      Result := 98506;
  finally
    lQuery.Free;
  end;
end;
');
INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name, Description, Code) VALUES (98504, 2, 3, 98500, 'Confirm order', 'The order is marked approved.',
'procedure Execute(aCaseKey: String);
begin
  TA.ExecSQLF(''UPDATE Orders SET Remark = ''''Approved'''' WHERE ID = %d'', [StrToInt(aCaseKey)]);
end;
');
INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (98505, 8, 0, 98500, 'Final');
INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name, Description) VALUES (98506, 9, 0, 98500, 'Refused', 'The order is refused.');

INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (98510, 98501, 98502);
INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (98511, 98502, 98503);
INSERT INTO Orv$AC_NodeCon (ID, From_, To_, Condition) VALUES (98512, 98503, 98504, 'Up to 1000');
INSERT INTO Orv$AC_NodeCon (ID, From_, To_, Condition) VALUES (98513, 98503, 98506, 'Over 1000');
INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (98514, 98504, 98505);
UPDATE Orv$AC_Node SET DefaultOption = 98512 WHERE ID = 98503;

INSERT INTO Orv$AC_NodeRole (ID, Node, Role_, Involvement) VALUES (98515, 98502, 98530, 'EX');
INSERT INTO Orv$AC_NodeRole (ID, Node, Role_, Involvement) VALUES (98516, 98502, 98531, 'SU');

-- the stored diagram of the workflow: where its nodes are placed
INSERT INTO Orv$Diagram (ID, Orv$DiagramType, Name, Data, AC_Node) VALUES (98560, 'WFL', 'Order approval',
  x'02020000ca633130c680fc7fbff7dfe5f8bf03c6c603f2370039103db003041f5c07681792a83ea2197387215871d5fd7d40270aae09f84a15c7294c15cbd015e8d6557c6fb593a2d44fcda310c7cb2a7524bd829b8399d8cabab81f46f067a4474179771bf2c31cb97b0c1fc026792c608b32c1ff3e745bc61685b8903317670f411c6ae2da5c4f406ef49b4bda991047e8433c9a1795b5382c2075f7a23001ff947970013860c22710aa2c45a08eb19b39d00676d2008bb846263cbaa35ab258c5082bc92f961357c3fc86605ff7bbc4410e11fd5c80fce878f1fb1822bdb8102cac70fb047cba32a54a4a80', 98500);

-- the processes of the order approval
INSERT INTO Orv$Process (ID, Name, DateTime_Modification, DescriptionTiming, DescriptionActions, DescriptionExceptions)
  VALUES (98550, '(1) Take orders', TIMESTAMP '2026-03-02 10:00:00', 'When a customer calls.',
  '<LD>Enter the order in the wizard.' || ASCII_CHAR(13) || ASCII_CHAR(10) || '<LQ>Is the amount over 1000?', NULL);
INSERT INTO Orv$Process (ID, Name, DateTime_Modification, DescriptionActions)
  VALUES (98551, '(2) Approve orders', TIMESTAMP '2026-03-02 10:00:00', 'The workflow approves or refuses the order.');
INSERT INTO Orv$ProcessRole (ID, Orv$Process, Orv$Role, IsAuthorized, IsResponsible, IsTask) VALUES (98552, 98550, 98530, 'N', 'Y', 'Y');
INSERT INTO Orv$ProcessRole (ID, Orv$Process, Orv$Role, IsAuthorized, IsResponsible, IsTask) VALUES (98553, 98551, 98531, 'Y', 'N', 'N');
INSERT INTO Orv$ProcessView (ID, Orv$Process, Orv$View) VALUES (98554, 98550, 98520);
INSERT INTO Orv$ProcessFlow (ID, Orv$FromProcess, Condition, Orv$ToProcess) VALUES (98555, 98550, NULL, 98551);
INSERT INTO Orv$ProcessFlow (ID, Orv$FromProcess, Condition, Orv$ToProcess, ToDescription) VALUES (98556, 98551, 'Refused', NULL, 'Tell the customer');

COMMIT;
