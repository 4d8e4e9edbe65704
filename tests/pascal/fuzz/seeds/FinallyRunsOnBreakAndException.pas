var g: String;
procedure P; var i: Integer; begin for i := 1 to 3 do try if i = 2 then Break; g := g 