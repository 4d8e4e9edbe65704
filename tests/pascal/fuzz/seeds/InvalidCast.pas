function F: Integer; var o: TObject; begin o := TMemoryStream.Create;
 Result := (o as 