function F: Integer; var l: TStringList; begin l := TStringList.Create; l.Free;
 Result := 