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
function F: Integer;
var a: array of Integer; i, t, p: Integer;
begin
  SetLength(a, 20);
  for i := 0 to 19 do a[i] := (i * 7) mod 20;
  QSort(a, 0, 19);
  i := 0; p := 10;
  while a[i] <= p do i := i + 2;
  t := a[0]; a[0] := a[i]; a[i] := t;
  i := 19;
  while a[i] >= 0 do Dec(i);
  Result := i;
end;
