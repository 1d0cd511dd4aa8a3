-- A list grown one element at a time.
local n = tonumber(arg[1]) or 100000
local l = {}
for i = 0, n - 1 do
    l[#l + 1] = i
end
print(#l)
