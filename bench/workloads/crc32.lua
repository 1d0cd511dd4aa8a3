-- CRC-32 of the bytes i & 255, computed bit by bit: shifts, and, xor and negation in a loop.
local n = tonumber(arg[1]) or 100000
local crc = 0xFFFFFFFF
for i = 0, n - 1 do
    crc = crc ~ (i & 255)
    for b = 0, 7 do
        crc = (crc >> 1) ~ (0xEDB88320 & -(crc & 1))
    end
end
print(crc ~ 0xFFFFFFFF)
