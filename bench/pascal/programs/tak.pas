function Tak(x, y, z: Integer): Integer;
begin
  if y < x then Result := Tak(Tak(x - 1, y, z), Tak(y - 1, z, x), Tak(z - 1, x, y))
  else Result := z;
end;
function RunTak: Integer;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 4 do Result := Result + Tak(18, 12, 6);
end;
