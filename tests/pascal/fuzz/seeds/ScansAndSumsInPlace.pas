function F: Int64;
var a: array of Integer; i, j, p: Integer; t: Int64;
begin
  SetLength(a, 8);
  for i := 0 to 7 do a[i] := (i * 5) mod 8;
  p := 4; i := 0; j := 7;
  while a[i] < p do Inc(i);
  while a[j] > p do Dec(j);
  t := 0;
  for i := 7 downto 0 do t := t + a[i];
  t := i + t;
  Result := t;
end;
