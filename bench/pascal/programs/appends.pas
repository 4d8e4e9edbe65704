function Build: Integer;
var s, chunk: String; i: Integer;
begin
  chunk := '';
  for i := 1 to 1024 do chunk := chunk + 'x';
  s := '';
  for i := 1 to 1024 do s := s + chunk;
  Result := Length(s);
end;
