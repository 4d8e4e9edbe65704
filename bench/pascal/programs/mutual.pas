function Male(n: Integer): Integer; forward;
function Female(n: Integer): Integer;
begin
  if n = 0 then Result := 1 else Result := n - Male(Female(n - 1));
end;
function Male(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := n - Female(Male(n - 1));
end;
function Hofstadter: Integer;
var i: Integer;
begin
  Result := 0;
  for i := 0 to 59 do Result := Result + Female(i) + Male(i);
end;
