#!/usr/bin/env python3
"""Writes the seed corpora beside this script from the libraries and data
files the store tests use."""
import os
import random
import struct

here = os.path.dirname(os.path.abspath(__file__))
MARKER = bytes([0xDD, 0xDE, 0xC6, 0x97, 0xAC, 0xD7, 0xE8, 0xAE, 0, 0, 0xA8, 0xED, 1, 0, 0, 0])
VSN = 0x02010300


def put(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def rnd(n, seed):
    r = random.Random(seed)
    return bytes(0x11 if b == 0xDD else b for b in (r.randrange(256) for _ in range(n)))


def array(version, count, words):
    a = MARKER + struct.pack("<IIII", version, 0, count, words)
    return a + bytes(4 * words - len(a)) if 4 * words > len(a) else a


# Marker search: a library of bytes, no data files.
for off in (0, 8, 2032, 2040, 2047, 2048, 4090):
    put("dataembed_marker_search", "at_%d" % off, rnd(off, off) + array(VSN, 0, 8) + rnd(30, 7))
put("dataembed_marker_search", "no_marker", rnd(5000, 5))
put("dataembed_marker_search", "marker_near_end", rnd(3000, 6) + MARKER + bytes(15))
put("dataembed_marker_search", "two_markers", rnd(100, 3) + array(VSN, 0, 8) + rnd(2100, 4) + array(VSN, 0, 8))
put("dataembed_marker_search", "version", array(VSN + 1, 0, 8))
put("dataembed_marker_search", "reserved_files", array(VSN, 2, 28))
put("dataembed_marker_search", "past_the_end", array(VSN, 0, 28)[:100])


class Provider:
    """Builds an input for libFuzzer's FuzzedDataProvider: strings from the
    front, integers from the back."""

    def __init__(self):
        self.front, self.back = b"", []

    def integer(self, lo, hi, value):
        r, v, offset = hi - lo, value - lo, 0
        out = []
        while offset < 64 and (r >> offset) > 0:
            out.append(0)
            offset += 8
        for i in range(len(out)):
            out[len(out) - 1 - i] = (v >> (8 * i)) & 0xFF
        self.back += out

    def string(self, s):
        self.front += s.replace(b"\\", b"\\\\") + (b"\\n" if len(s) < 12 else b"")

    def data(self):
        return self.front + bytes(reversed(self.back))


def store(files, version=None, reserved=None, extra=0, before=0, after=0):
    p = Provider()
    p.integer(0, 6, len(files))
    for name, length, drift, gone, seed in files:
        p.string(name)
        p.integer(0, 3000, length)
        p.integer(0, 18, drift if drift >= 0 else 9 - drift)
        p.integer(0, 15, 15 if gone else 0)
        p.integer(0, 255, seed)
    p.integer(0, 15, 0 if version is None else 15)
    if version is not None:
        p.integer(0, 2**32 - 1, version)
    p.integer(0, 15, 0 if reserved is None else 15)
    if reserved is not None:
        p.integer(0, 8, reserved)
    p.integer(0, 44, extra if extra >= 0 else 40 - extra)
    p.integer(0, 31, 0)
    p.integer(0, 2100, before)
    p.integer(0, 15, 0)
    p.integer(0, 64, after)
    return p.data()


two = [(b"a.b", 10, 0, False, 1), (b"bc.b", 16, 0, False, 2)]
put("dataembed_store_plan", "two_files", store(two, before=100, after=30))
put("dataembed_store_plan", "chunk_edge", store(two, before=2040, after=8))
put("dataembed_store_plan", "exact_space", store([(b"x", 2048, 0, False, 3), (b"Y", 7, 0, False, 4)]))
put("dataembed_store_plan", "fewer_files_than_reserved", store(two, reserved=3))
put("dataembed_store_plan", "too_little_space", store(two, extra=-1))
put("dataembed_store_plan", "version", store(two, version=VSN + 1))
put("dataembed_store_plan", "grown_since_listing", store([(b"g.dat", 100, -3, False, 5)]))
put("dataembed_store_plan", "grown_past_the_space", store([(b"a", 8, 0, False, 8), (b"g.dat", 105, -3, False, 5)]))
put("dataembed_store_plan", "shrunk_since_listing", store([(b"s.dat", 100, 3, False, 9)]))
put("dataembed_store_plan", "gone_since_listing", store([(b"a", 5, 0, True, 6), (b"b", 5, 0, False, 7)]))
put("dataembed_store_plan", "case_order", store([(b"b", 1, 0, False, 1), (b"A", 2, 0, False, 2),
                                                 (b"_", 3, 0, False, 3), (b"old", 4, 0, False, 4)]))
put("dataembed_store_plan", "no_files", store([]))
