function Sieve: Integer;
var flags: array of Boolean; i, k, count, round: Integer;
begin
  SetLength(flags, 200001);
  count := 0;
  for round := 1 to 5 do
  begin
    count := 0;
    for i := 2 to 200000 do flags[i] := True;
    i := 2;
    while i <= 200000 do
    begin
      if flags[i] then
      begin
        k := i + i;
        while k <= 200000 do
        begin
          flags[k] := False;
          k := k + i;
        end;
        count := count + 1;
      end;
      i := i + 1;
    end;
  end;
  Result := count;
end;
