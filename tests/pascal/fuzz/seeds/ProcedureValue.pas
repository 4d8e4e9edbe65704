type TFn = function(x: Integer): Integer;
function Sq(x: Integer): Integer; begin Result := x * x; 