function F: Integer; var l: TStringList; begin l := nil;
 Result := l.Count;
end;