local function add(a, b) return a + b end
function scriptcalls() local r = 0 for i = 1, 1000000 do r = add(r, i) end return r end
