-- A list made by a loop and summed by a fold, each with a function call per element.
local n = tonumber(arg[1]) or 1000000
local function map(count, f)
    local t = {}
    for x = 1, count do t[x] = f(x) end
    return t
end
local function fold(t, init, f)
    local acc = init
    for i = 1, #t do acc = f(acc, t[i]) end
    return acc
end
local t = map(n, function(x) return math.fmod(x * x, 7) end)
print(string.format("%d", fold(t, 0, function(a, b) return a + b end)))
