# Quicksort of pseudo-random numbers: each call parts its list around the first element into
# two lists grown one element at a time, sorts them and joins the three.
import sys

sys.setrecursionlimit(10000)


def qs(l):
    if len(l) <= 1:
        return l
    p = l[0]
    lo = []
    hi = []
    for i in range(1, len(l)):
        if l[i] < p:
            lo += [l[i]]
        else:
            hi += [l[i]]
    return qs(lo) + [p] + qs(hi)


n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
x = 1
l = []
for i in range(n):
    x = x * 16807 % 2147483647
    l += [x]
s = qs(l)
print(s[0])
print(s[n // 2])
print(s[n - 1])
