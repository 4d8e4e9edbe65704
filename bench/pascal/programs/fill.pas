function Fill: Int64;
var a: array of Integer; i: Integer;
begin
  SetLength(a, 1000000);
  for i := 0 to High(a) do a[i] := i * 2;
  Result := 0;
  for i := 0 to High(a) do Result := Result + a[i];
end;
