-- A list grown with table.insert at its front and at its back, then emptied at both ends.
local n = tonumber(arg[1]) or 10000
local p = {}
for i = 0, n - 1 do
    table.insert(p, 1, i)
    table.insert(p, #p + 1, 2 * i)
end
local s = 0
while #p > 0 do
    s = s + p[1] * 3 + p[#p]
    table.remove(p, 1)
    table.remove(p, #p)
end
print(s)
