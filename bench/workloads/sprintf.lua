-- A number and a fraction formatted into a text in every pass; the lengths are summed.
local n = tonumber(arg[1]) or 100000
local s = 0
for i = 0, n - 1 do
    s = s + #string.format("%d:%.2f|", i, i / 3)
end
print(s)
