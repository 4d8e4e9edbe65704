local function tak(x, y, z)
  if y < x then return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) end
  return z
end
function runtak()
  local r = 0
  for i = 1, 4 do r = r + tak(18, 12, 6) end
  return r
end
