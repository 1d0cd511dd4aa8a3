# Product of two n x n matrices held as lists of rows: elements read through two indices
# and the sums written through a pair of them.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 120
a = [[(i + 2 * j) % 7 for j in range(n)] for i in range(n)]
b = [[(3 * i + j) % 5 for j in range(n)] for i in range(n)]
c = [[0] * n for i in range(n)]
for i in range(n):
    for j in range(n):
        for k in range(n):
            c[i][j] += a[i][k] * b[k][j]
t = 0
for i in range(n):
    t += c[i][n - 1 - i] + c[i][i]
print(t)
