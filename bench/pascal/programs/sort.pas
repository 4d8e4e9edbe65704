procedure QSort(var a: array of Integer; lo, hi: Integer);
var i, j, p, t: Integer;
begin
  i := lo; j := hi; p := a[(lo + hi) div 2];
  repeat
    while a[i] < p do Inc(i);
    while a[j] > p do Dec(j);
    if i <= j then begin t := a[i]; a[i] := a[j]; a[j] := t; Inc(i); Dec(j); end;
  until i > j;
  if lo < j then QSort(a, lo, j);
  if i < hi then QSort(a, i, hi);
end;
function Sort: Int64;
var a: array of Integer; i, x: Integer;
begin
  SetLength(a, 200000);
  x := 12345;
  for i := 0 to High(a) do begin x := (x * 1103515245 + 12345) mod 2147483648; a[i] := x mod 1000000; end;
  QSort(a, 0, High(a));
  Result := 0;
  for i := 1 to High(a) do if a[i - 1] > a[i] then Result := Result + 1;
  Result := Result * 1000000 + a[100000];
end;
