local function siftdown(a, start, last)
  local root = start
  while root * 2 + 1 <= last do
    local child = root * 2 + 1
    if child + 1 <= last and a[child] < a[child + 1] then child = child + 1 end
    if a[root] < a[child] then
      a[root], a[child] = a[child], a[root]
      root = child
    else
      return
    end
  end
end
local function heapsort(a, n)
  local last = n - 1
  local start = (last - 1) // 2
  while start >= 0 do siftdown(a, start, last); start = start - 1 end
  while last > 0 do
    a[last], a[0] = a[0], a[last]
    last = last - 1
    siftdown(a, 0, last)
  end
end
function runheapsort()
  local a, seed = {}, 42
  for i = 0, 99999 do seed = (seed * 16807) % 2147483647; a[i] = seed % 100000 end
  heapsort(a, 100000)
  local bad = 0
  for i = 1, 99999 do if a[i - 1] > a[i] then bad = bad + 1 end end
  return bad * 1000000 + a[50000]
end
