var g: Integer;
function T(r: Boolean): Boolean; begin Inc(g); Result := r; end;
function F: 