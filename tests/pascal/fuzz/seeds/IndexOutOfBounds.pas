function F: Integer; var a: array of Integer; begin SetLength(a, 2);
 Result := a[5];
end;