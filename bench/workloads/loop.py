# Sum of i*i mod 7 over a counted loop; the loop length may be given as the first argument.
import math
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
s = 0.0
i = 1
while i <= n:
    s += math.fmod(i * i, 7)
    i += 1
print(int(s))
