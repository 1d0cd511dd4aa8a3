-- One string grown by two characters at a time. Lua strings are immutable, so its way to
-- grow one is a buffer of pieces joined at the end.
local n = tonumber(arg[1]) or 100000
local parts = {}
for i = 1, n do
    parts[#parts + 1] = "ab"
end
print(#table.concat(parts))
