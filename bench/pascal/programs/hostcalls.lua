function calls() local r = 0 for i = 1, 1000000 do r = hostadd(r, i) end return r end
