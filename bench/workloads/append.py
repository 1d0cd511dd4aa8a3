# A list grown one element at a time by compound assignment.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
l = []
for i in range(n):
    l += [i]
print(len(l))
