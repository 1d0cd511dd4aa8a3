-- A list summed by index, its size asked for in every test of the loop.
local n = tonumber(arg[1]) or 100000
local l = {}
for i = 1, n do l[i] = i end
local s = 0
local k = 1
while k <= #l do
    s = s + l[k]
    k = k + 1
end
print(s)
