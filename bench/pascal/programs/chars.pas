function Chars: Integer;
var s: String; i: Integer;
begin
  s := '';
  for i := 1 to 1000000 do s := s + 'x';
  Result := Length(s);
end;
