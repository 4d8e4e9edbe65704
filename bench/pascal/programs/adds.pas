function Sum: Int64;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 10000000 do Result := Result + i;
end;
