# CRC-32 of the bytes i & 255, computed bit by bit: shifts, and, xor and negation in a loop.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
crc = 0xFFFFFFFF
for i in range(n):
    crc = crc ^ (i & 255)
    for b in range(8):
        crc = (crc >> 1) ^ (0xEDB88320 & -(crc & 1))
print(crc ^ 0xFFFFFFFF)
