function G(a: Integer): Integer; begin Result := a; end;
function F: Integer;
begin
  Result := 