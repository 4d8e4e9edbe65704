procedure SiftDown(var a: array of Integer; start, last: Integer);
var root, child, tmp: Integer;
begin
  root := start;
  while root * 2 + 1 <= last do
  begin
    child := root * 2 + 1;
    if (child + 1 <= last) and (a[child] < a[child + 1]) then
      child := child + 1;
    if a[root] < a[child] then
    begin
      tmp := a[root];
      a[root] := a[child];
      a[child] := tmp;
      root := child;
    end
    else
      Exit;
  end;
end;
procedure HeapSort(var a: array of Integer);
var start, last, tmp: Integer;
begin
  last := High(a);
  start := (last - 1) div 2;
  while start >= 0 do
  begin
    SiftDown(a, start, last);
    start := start - 1;
  end;
  while last > 0 do
  begin
    tmp := a[last];
    a[last] := a[0];
    a[0] := tmp;
    last := last - 1;
    SiftDown(a, 0, last);
  end;
end;
function RunHeapSort: Int64;
var a: array of Integer; i, seed: Integer;
begin
  SetLength(a, 100000);
  seed := 42;
  for i := 0 to High(a) do
  begin
    seed := (seed * 16807) mod 2147483647;
    a[i] := seed mod 100000;
  end;
  HeapSort(a);
  Result := 0;
  for i := 1 to High(a) do
    if a[i - 1] > a[i] then Inc(Result);
  Result := Result * 1000000 + a[50000];
end;
