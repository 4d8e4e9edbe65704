function Sq(x: Integer): Integer; overload; begin Result := x * x; end;
function Sq(const x: String): 