-- Ackermann's function A(2, n), ten times: deep recursion of two parameters, each call
-- deciding by numeric equality.
local n = tonumber(arg[1]) or 300
local function ack(m, n)
    if m == 0 then return n + 1 end
    if n == 0 then return ack(m - 1, 1) end
    return ack(m - 1, ack(m, n - 1))
end
local s = 0
for r = 1, 10 do s = s + ack(2, n) end
print(s)
