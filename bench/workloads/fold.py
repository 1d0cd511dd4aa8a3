# A list made by a comprehension and summed by reduce, each with a function per element.
import functools
import math
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
t = [math.fmod(x * x, 7) for x in range(1, n + 1)]
print(int(functools.reduce(lambda a, b: a + b, t, 0)))
