function R(n: Integer): Integer; begin
 Result := R(n + 1);
end;
function F: Integer; begin Result 