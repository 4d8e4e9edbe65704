function F: Integer;
begin
  Result := 'x' + 1;
end;