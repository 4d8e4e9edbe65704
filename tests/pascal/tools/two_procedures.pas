procedure First;
begin
end;

function Second(a: Integer): Integer;
begin
  Result := a + 1;
end;
