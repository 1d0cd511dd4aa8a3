-- Quicksort of pseudo-random numbers: each call parts its list around the first element into
-- two lists grown one element at a time, sorts them and joins the three.
local function qs(l)
    if #l <= 1 then return l end
    local p = l[1]
    local lo, hi = {}, {}
    for i = 2, #l do
        if l[i] < p then lo[#lo + 1] = l[i] else hi[#hi + 1] = l[i] end
    end
    local r = qs(lo)
    r[#r + 1] = p
    for _, v in ipairs(qs(hi)) do r[#r + 1] = v end
    return r
end

local n = tonumber(arg[1]) or 100000
local x = 1
local l = {}
for i = 1, n do
    x = x * 16807 % 2147483647
    l[#l + 1] = x
end
local s = qs(l)
print(s[1])
print(s[n // 2 + 1])
print(s[n])
