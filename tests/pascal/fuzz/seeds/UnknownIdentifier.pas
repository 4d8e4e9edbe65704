function F: Integer;
begin
  Result := Foo;
end;