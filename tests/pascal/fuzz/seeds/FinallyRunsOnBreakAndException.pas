var g: String;
procedure P; var i: Integer; begin for i := 1 to 3 do try if i = 2 then Break; g := g + IntToStr(i); finally g := g + 'f'; end; end;
function F: String; begin g := ''; P; try try EUsr('x'); finally g := g + 'F'; end; except g := g + 'E'; end; Result := g; end;