# Calls of a function that reads a variable of the enclosing function: k is sum_'s.
import sys


def sum_(n):
    k = 3

    def term(i):
        return i * k % 7

    s = 0
    for i in range(n):
        s += term(i)
    return s


print(sum_(int(sys.argv[1]) if len(sys.argv) > 1 else 300000))
