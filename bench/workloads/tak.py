# Takeuchi's function: a recursion of three parameters, tak(n, 2n/3, n/3).
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 18


def tak(x, y, z):
    if y < x:
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    return z


print(tak(n, 2 * n // 3, n // 3))
