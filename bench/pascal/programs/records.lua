function particles()
  local p = {}
  for i = 0, 999 do
    p[i] = {x = i, y = i * 3 % 1000, vx = i % 7 - 3, vy = i % 5 - 2}
  end
  for step = 1, 300 do
    for i = 0, 999 do
      local q = p[i]
      q.x = q.x + q.vx
      q.y = q.y + q.vy
      if q.x < 0 or q.x > 1000 then q.vx = -q.vx end
      if q.y < 0 or q.y > 1000 then q.vy = -q.vy end
    end
  end
  local r = 0
  for i = 0, 999 do r = r + p[i].x * 1000 + p[i].y end
  return r
end
