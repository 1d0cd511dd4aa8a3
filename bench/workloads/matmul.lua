-- Product of two n x n matrices held as lists of rows: elements read through two indices
-- and the sums written through a pair of them.
local n = tonumber(arg[1]) or 120
local a, b, c = {}, {}, {}
for i = 0, n - 1 do
    local ra, rb, rc = {}, {}, {}
    for j = 0, n - 1 do
        ra[j + 1] = (i + 2 * j) % 7
        rb[j + 1] = (3 * i + j) % 5
        rc[j + 1] = 0
    end
    a[i + 1], b[i + 1], c[i + 1] = ra, rb, rc
end
for i = 1, n do
    for j = 1, n do
        for k = 1, n do
            c[i][j] = c[i][j] + a[i][k] * b[k][j]
        end
    end
end
local t = 0
for i = 1, n do t = t + c[i][n + 1 - i] + c[i][i] end
print(t)
