-- A function applied to every element of a list, the results in a new list.
local n = tonumber(arg[1]) or 1000000
local l = {}
for i = 1, n do l[i] = i end
local function map(t, f)
    local r = {}
    for i = 1, #t do r[i] = f(t[i]) end
    return r
end
local r = map(l, function(x) return x % 7 + 1 end)
print(#r + r[n])
