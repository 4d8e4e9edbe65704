local function steps(n)
  local r = 0
  while n ~= 1 do
    if n % 2 == 0 then n = n // 2 else n = 3 * n + 1 end
    r = r + 1
  end
  return r
end
function collatz()
  local best, res = 0, 0
  for i = 1, 100000 do
    local s = steps(i)
    if s > best then best = s; res = i end
  end
  return res
end
