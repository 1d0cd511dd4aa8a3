# A list grown with insert at its front and at its back, then emptied at both ends.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
p = []
for i in range(n):
    p.insert(0, i)
    p.insert(len(p), 2 * i)
s = 0
while len(p) > 0:
    s += p[0] * 3 + p[-1]
    del p[0]
    del p[len(p) - 1]
print(s)
