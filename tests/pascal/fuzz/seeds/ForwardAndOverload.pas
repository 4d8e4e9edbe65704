function Twice(x: Integer): Integer; forward;
function F: Integer; begin Result := Twice(21); 