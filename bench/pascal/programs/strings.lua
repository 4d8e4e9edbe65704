function numbers()
  local t = {}
  for i = 1, 100000 do t[#t + 1] = tostring(i * 7) .. ',' end
  local s = table.concat(t)
  local total = 0
  local i = 1
  while i <= #s do
    local p = i
    while s:byte(p) ~= 44 do p = p + 1 end
    total = total + tonumber(s:sub(i, p - 1)) % 1000
    i = p + 1
  end
  return total + #s
end
