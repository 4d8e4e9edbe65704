function chars()
  local t = {}
  for i = 1, 1000000 do t[#t + 1] = 'x' end
  return #table.concat(t)
end
