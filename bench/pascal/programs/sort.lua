local function qsort(a, lo, hi)
  local i, j, p = lo, hi, a[(lo + hi) // 2]
  repeat
    while a[i] < p do i = i + 1 end
    while a[j] > p do j = j - 1 end
    if i <= j then a[i], a[j] = a[j], a[i]; i = i + 1; j = j - 1 end
  until i > j
  if lo < j then qsort(a, lo, j) end
  if i < hi then qsort(a, i, hi) end
end
function sort()
  local a, x = {}, 12345
  for i = 1, 200000 do x = (x * 1103515245 + 12345) % 2147483648; a[i] = x % 1000000 end
  qsort(a, 1, #a)
  local bad = 0
  for i = 2, #a do if a[i - 1] > a[i] then bad = bad + 1 end end
  return bad * 1000000 + a[100001]
end
