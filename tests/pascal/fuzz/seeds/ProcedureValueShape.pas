type TFn = function(x: Integer): Integer;
function Cat(s: String): Integer; begin Result := 1; 