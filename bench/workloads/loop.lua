-- Sum of i*i mod 7 over a counted loop; the loop length may be given as the first argument.
local n = tonumber(arg[1]) or 1000000
local s = 0.0
local i = 1
while i <= n do
    s = s + math.fmod(i * i, 7)
    i = i + 1
end
print(string.format("%d", s))
