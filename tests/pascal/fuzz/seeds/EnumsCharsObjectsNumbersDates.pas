type TColorX = (cRed, cGreen, cBlue);
function Name(c: TColorX): String;
begin
  case c of
    