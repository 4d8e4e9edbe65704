function Calls: Int64;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 1000000 do Result := HostAdd(Result, i);
end;
