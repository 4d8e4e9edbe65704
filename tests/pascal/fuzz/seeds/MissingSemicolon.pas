function F: Integer;
begin
  Result := 1
  Result := 2;
end;