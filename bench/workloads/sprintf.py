# A number and a fraction formatted into a text in every pass; the lengths are summed.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
s = 0
i = 0
while i < n:
    s += len("%d:%.2f|" % (i, i / 3))
    i += 1
print(s)
