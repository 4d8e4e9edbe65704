type TP = record X: Integer; end;
procedure P(const a: TP);
begin
  with a do X := 1;
end;