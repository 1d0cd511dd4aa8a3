# A stack built with append and emptied with pop.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 40000
p = []
for i in range(n):
    p.append(i)
s = 0
while len(p) > 0:
    s += p[-1]
    p.pop()
print(s)
