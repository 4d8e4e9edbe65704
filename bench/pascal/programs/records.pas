type
  TParticle = record
    X, Y, VX, VY: Integer;
  end;
function Particles: Int64;
var p: array of TParticle; i, step: Integer;
begin
  SetLength(p, 1000);
  for i := 0 to High(p) do
  begin
    p[i].X := i;
    p[i].Y := i * 3 mod 1000;
    p[i].VX := i mod 7 - 3;
    p[i].VY := i mod 5 - 2;
  end;
  for step := 1 to 300 do
    for i := 0 to High(p) do
    begin
      p[i].X := p[i].X + p[i].VX;
      p[i].Y := p[i].Y + p[i].VY;
      if (p[i].X < 0) or (p[i].X > 1000) then p[i].VX := -p[i].VX;
      if (p[i].Y < 0) or (p[i].Y > 1000) then p[i].VY := -p[i].VY;
    end;
  Result := 0;
  for i := 0 to High(p) do Result := Result + p[i].X * 1000 + p[i].Y;
end;
