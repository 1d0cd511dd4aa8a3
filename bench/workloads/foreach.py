# A function applied to every element of a list, the results in a new list.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
l = list(range(1, n + 1))
r = list(map(lambda x: x % 7 + 1, l))
print(len(r) + r[n - 1])
