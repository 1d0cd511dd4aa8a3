-- A stack built with table.insert and emptied with table.remove.
local n = tonumber(arg[1]) or 40000
local p = {}
for i = 0, n - 1 do table.insert(p, i) end
local s = 0
while #p > 0 do
    s = s + p[#p]
    table.remove(p)
end
print(s)
