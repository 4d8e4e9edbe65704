function F: Integer; var z: Integer; begin
 z := 0;
 Result := 10 div z;
end;