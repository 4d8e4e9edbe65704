function sieve()
  local flags, count = {}, 0
  for round = 1, 5 do
    count = 0
    for i = 2, 200000 do flags[i] = true end
    local i = 2
    while i <= 200000 do
      if flags[i] then
        local k = i + i
        while k <= 200000 do flags[k] = false; k = k + i end
        count = count + 1
      end
      i = i + 1
    end
  end
  return count
end
