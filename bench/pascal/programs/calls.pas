function Add(a, b: Int64): Int64; begin Result := a + b; end;
function ScriptCalls: Int64;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 1000000 do Result := Add(Result, i);
end;
