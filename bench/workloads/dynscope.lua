-- Calls of a function that reads a variable of the enclosing function: k is sum's.
local function sum(n)
    local k = 3
    local function term(i)
        return i * k % 7
    end
    local s = 0
    for i = 0, n - 1 do
        s = s + term(i)
    end
    return s
end

print(sum(tonumber(arg[1]) or 300000))
