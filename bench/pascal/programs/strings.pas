function Numbers: Integer;
var s: String; i, p, total: Integer;
begin
  s := '';
  for i := 1 to 100000 do s := s + IntToStr(i * 7) + ',';
  total := 0;
  i := 1;
  while i <= Length(s) do
  begin
    p := i;
    while s[p] <> ',' do Inc(p);
    total := total + StrToInt(Copy(s, i, p - i)) mod 1000;
    i := p + 1;
  end;
  Result := total + Length(s);
end;
