function Steps(n: Int64): Integer;
begin
  Result := 0;
  while n <> 1 do
  begin
    if n mod 2 = 0 then n := n div 2 else n := 3 * n + 1;
    Result := Result + 1;
  end;
end;
function Collatz: Integer;
var i, best, s: Integer;
begin
  best := 0; Result := 0;
  for i := 1 to 100000 do
  begin
    s := Steps(i);
    if s > best then begin best := s; Result := i; end;
  end;
end;
