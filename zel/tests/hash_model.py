"""The Zel string hash, written from its definition; one line of decimal byte
values per string in, one hash per line out."""
import sys

M32 = 0xFFFFFFFF

for line in open(sys.argv[1]):
    b = [int(x) for x in line.split()]
    h = len(b)
    step = (len(b) >> 5) | 1
    remaining, i = len(b), 0
    while remaining >= step:
        h = (h ^ (((h << 5) + (h >> 2) + b[i]) & M32)) & M32
        i += 1
        remaining -= step
    print(h)
