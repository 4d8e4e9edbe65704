local male
local function female(n)
  if n == 0 then return 1 end
  return n - male(female(n - 1))
end
male = function(n)
  if n == 0 then return 0 end
  return n - female(male(n - 1))
end
function hofstadter()
  local r = 0
  for i = 0, 59 do r = r + female(i) + male(i) end
  return r
end
