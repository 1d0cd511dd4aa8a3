-- Linear search of string keys: each key is looked for from the start of the list, so the
-- time goes to comparing two strings for equality.
local n = tonumber(arg[1]) or 2000
local keys = {}
for i = 0, n - 1 do keys[i + 1] = "key" .. tostring(i * 7919 % n) end
local total = 0
for j = 0, n - 1 do
    local q = "key" .. tostring(j)
    local k = 0
    while k < n and keys[k + 1] ~= q do k = k + 1 end
    total = total + k
end
print(total)
