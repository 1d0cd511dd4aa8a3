# Ackermann's function A(2, n), ten times: deep recursion of two parameters, each call
# deciding by numeric equality.
import sys

sys.setrecursionlimit(100000)
n = int(sys.argv[1]) if len(sys.argv) > 1 else 300


def ack(m, n):
    if m == 0:
        return n + 1
    if n == 0:
        return ack(m - 1, 1)
    return ack(m - 1, ack(m, n - 1))


s = 0
for r in range(10):
    s += ack(2, n)
print(s)
