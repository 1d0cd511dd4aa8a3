# A list summed by index, its size asked for in every test of the loop.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
l = list(range(1, n + 1))
s = 0
k = 0
while k < len(l):
    s += l[k]
    k += 1
print(s)
