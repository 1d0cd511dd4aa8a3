-- Takeuchi's function: a recursion of three parameters, tak(n, 2n/3, n/3).
local n = tonumber(arg[1]) or 18
local function tak(x, y, z)
    if y < x then
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    end
    return z
end
print(tak(n, 2 * n // 3, n // 3))
