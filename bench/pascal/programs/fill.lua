function fill()
  local a = {}
  for i = 1, 1000000 do a[i] = (i - 1) * 2 end
  local s = 0
  for i = 1, #a do s = s + a[i] end
  return s
end
