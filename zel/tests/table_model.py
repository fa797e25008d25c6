"""Independent model of the Zel hash table, written from the table rules.

Reads operations from a file, one per line:
  set n <number> <value>    set s <text> <value>    del n <number>   del s <text>
('del' stores nil, which creates an absent key's entry with the value nil). After each line prints the table size and the keys in
traversal order ("n:<number>" or "s:<text>"), space-separated.
"""
import math
import sys

M32 = 0xFFFFFFFF


def str_hash(b):
    h = len(b) & M32
    step = (len(b) >> 5) | 1
    remaining = len(b)
    i = 0
    while remaining >= step:
        h ^= ((h << 5) + (h >> 2) + b[i]) & M32
        h &= M32
        i += 1
        remaining -= step
    return h


def to_int32(x):
    t = math.trunc(x)
    return ((t + 2**31) % 2**32) - 2**31


class Table:
    def __init__(self, request=0):
        size = 4
        while size <= request:
            size *= 2
        self.alloc(size)

    def alloc(self, size):
        self.size = size
        self.key = [None] * size
        self.val = [None] * size
        self.nxt = [None] * size
        self.free = size - 1

    def mainpos(self, k):
        kind, x = k
        if kind == 'n':
            return (to_int32(x) & M32) & (self.size - 1)
        return str_hash(x.encode()) & (self.size - 1)

    def find(self, k):
        i = self.mainpos(k)
        while i is not None:
            if self.key[i] == k:
                return i
            i = self.nxt[i]
        return None

    def insert(self, k):
        mp = self.mainpos(k)
        if self.key[mp] is not None:
            n = self.free
            other = self.mainpos(self.key[mp])
            if mp > n and other != mp:
                while self.nxt[other] != mp:
                    other = self.nxt[other]
                self.nxt[other] = n
                self.key[n], self.val[n], self.nxt[n] = self.key[mp], self.val[mp], self.nxt[mp]
                self.nxt[mp] = None
                self.val[mp] = None
            else:
                self.nxt[n] = self.nxt[mp]
                self.nxt[mp] = n
                mp = n
        self.key[mp] = k
        while True:
            if self.key[self.free] is None:
                return mp
            if self.free == 0:
                break
            self.free -= 1
        self.rehash()
        return self.set_slot(k)

    def rehash(self):
        s = self.size
        c = sum(1 for v in self.val if v is not None)
        if c >= s - s // 4:
            ns = 2 * s
        elif c > s // 4 or s <= 4:
            ns = s
        else:
            ns = s // 2
        old = list(zip(self.key, self.val))
        self.alloc(ns)
        for k, v in old:
            if v is not None:
                i = self.insert(k)
                self.val[i] = v

    def set_slot(self, k):
        i = self.find(k)
        if i is not None:
            return i
        return self.insert(k)

    def set(self, k, v):
        # Storing creates the entry even for nil: the key takes a node, its
        # value nil until written. The slot may come after a rehash.
        i = self.set_slot(k)
        self.val[i] = v

    def order(self):
        return [self.key[i] for i in range(self.size) if self.val[i] is not None]


def main():
    t = Table()
    for line in open(sys.argv[1]):
        parts = line.split()
        if not parts:
            continue
        op, kind, text = parts[0], parts[1], parts[2]
        k = (kind, float(text)) if kind == 'n' else (kind, text)
        t.set(k, parts[3] if op == 'set' else None)
        keys = []
        for kind, x in t.order():
            keys.append('n:%.16g' % x if kind == 'n' else 's:' + x)
        print(t.size, ' '.join(keys))


main()
