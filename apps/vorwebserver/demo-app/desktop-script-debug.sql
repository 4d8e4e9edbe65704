/*
  A form of the demo application whose rule runs when a customer is
  posted: the rule keeps a record and a local variable and calls a routine,
  so that a developer can stop it in the script editor, step over and into
  it and watch both. The FORM view POSTCHECK shows the customers of
  demo-application.sql in a grid above a record view.
*/

INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (98650, 'FORM', 'POSTCHECK', 'Customer post check',
'Version = 5
Form
  Caption = Customer post check
  AutoCommit = N
  Dataset
    Identifier = Customer
    SQL = SELECT ID, Name, City, Status FROM Customer
    OrderBy = ID
    FullTableScan = Y
  End
  Frame
    Identifier = Customers
    Caption = Customers
    Dataset = Customer
    Location = 1
    InitialLayout = G
    DisplayGridRows = 10
  End
  Frame
    Identifier = Details
    Caption = Details
    Dataset = Customer
    Location = 2
    InitialLayout = R
  End
End
', 'type TCityCheck = record
  City: String;
  Letters: Integer;
end;

procedure Init;
begin
  RegisterDatasetHandler(''Customer'', drBeforePost, ''CheckCity'', '''');
end;

function LettersOf(const aText: String): Integer;
begin
  Result := Length(Trim(aText));
end;

procedure CheckCity;
var lCheck: TCityCheck;
    lName: String;
begin
  lName := Handler.MasterDataset.AsString(''NAME'');
  lCheck.City := Handler.MasterDataset.AsString(''CITY'');
  lCheck.Letters := LettersOf(lCheck.City);
  if lCheck.Letters > 40 then
    EUsr(''The city of '' + lName + '' is too long.'');
end;
');

COMMIT;
