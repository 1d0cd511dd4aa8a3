# Linear search of string keys: each key is looked for from the start of the list, so the
# time goes to comparing two strings for equality.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
keys = ["key" + str(i * 7919 % n) for i in range(n)]
total = 0
for j in range(n):
    q = "key" + str(j)
    k = 0
    while k < n and keys[k] != q:
        k += 1
    total += k
print(total)
