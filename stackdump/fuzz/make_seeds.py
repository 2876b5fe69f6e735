#!/usr/bin/env python3
"""Writes the seed corpora of stackpeek's fuzz targets (corpus/<target>/),
after the fixtures of its tests."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(here, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def sym(symbols, link, w_zero=False, trailer=b"DSYMAM64"):
    strings, offsets = b"", []
    for name, _ in symbols:
        offsets.append(len(strings))
        strings += name.encode() + b"\0"
    out = b"DSYMAM64" + struct.pack("<Q", len(symbols))
    if not w_zero:
        out += struct.pack("<Q", 1)
    out += b"".join(struct.pack("<Q", a) for _, a in symbols)
    out += b"".join(struct.pack("<Q", o) for o in offsets)
    return out + strings + trailer + struct.pack("<Q", link)


link = 0x10000000
decorated = [("?three@Stage@Fixture@@QEAAXXZ", link + 0x1530), ("deep_stage", link + 0x1580),
             ("@_stage_two@8", link + 0x15D0), ("_worker_main@8", link + 0x1620),
             ("thread_entry", link + 0x1700)]
put("stackpeek_sym_file", "decorated", sym(decorated, link))
put("stackpeek_sym_file", "header_word_zero", sym([("__image_base", 0)] + [(n, a - link) for n, a in decorated], 0, True))
put("stackpeek_sym_file", "dll", sym([("?loop@Tick@@YAXXZ", 0x140001000), ("?main@Tick@@YAXXZ", 0x140001100),
                                      ("tick_entry_sym", 0x140001200)], 0x140000000))
put("stackpeek_sym_file", "long_name", sym([("?" + "x" * 40 + "@" + "y" * 40 + "@@Z", 0x1000), ("_" + "z" * 100, 0x2000)], 0))
put("stackpeek_sym_file", "no_trailer", sym([("a", 1)], 0, False, b"XXXXXXXX"))
bad = bytearray(sym([("a", 1)], 0))
bad[24 + 8] = 0x7F  # the name offset of symbol 0 past the string area
put("stackpeek_sym_file", "bad_name", bytes(bad))


def map_file(preferred, symbols):
    out = "\n sp_target\n\n Timestamp is 5f000000 (Thu Jan 01 00:00:00 2026)\n\n"
    out += " Preferred load address is %016x\n\n" % preferred
    out += " Start         Length     Name                   Class\n"
    out += " 0001:00000000 00001000H .text                   CODE\n\n"
    out += "  Address         Publics by Value              Rva+Base       Lib:Object\n\n"
    for name, rva in symbols:
        out += " 0001:%08x       %-26s %016x f   target.o\n" % (rva - 0x1000, name, preferred + rva)
    out += " 0002:00000010       not_an_address             00000001800zz010     target.o\n"
    out += "\n entry point at        0001:00000530\n"
    return out


rvas = [("map_stage_three", 0x1530), ("map_stage_deep", 0x1580), ("map_stage_two", 0x15D0),
        ("map_worker_main", 0x1620), ("map_thread_entry", 0x1700)]
put("stackpeek_map_file", "target", map_file(0x180000000, rvas))
put("stackpeek_map_file", "crlf_tabs", "\tPreferred LOAD address is 400000\r\n\t0002:0010\tlast_word\t00401000\r\n"
    " 0001:0010 " + "n" * 100 + " 00401000\r\n 0001:00000000 00001000H .text CODE\r\n")
put("stackpeek_map_file", "symbols_only", "".join(" 0001:%04x s%d %08x\n" % (i, i, 0x401000 + 16 * (9 - i)) for i in range(10)))
put("stackpeek_map_file", "long_line", " 0001:0010 " + "w" * 5000 + " 00401000\n 0001:0020 after 00401020")

# Raw dumps: the header, the module records, the thread records.
MODULE, THREAD, FRAME = 10616, 12144, 120


def module(base, size, name, path, d):
    rec = struct.pack("<QIIQ", base, size, 0, 0)
    rec += name.encode().ljust(80, b"\0") + path.encode().ljust(260, b"\0") + d.encode().ljust(10240, b"\0")
    rec += struct.pack("<iQ", 0, 0)
    assert len(rec) == MODULE
    return rec


def thread(tid, name, frames, suspended=0, prior=0):
    rec = struct.pack("<I", tid) + name.encode().ljust(80, b"\0")
    rec += struct.pack("<IIIIIIII", 0x1000, 0, 0x2000, 0, 0x0, 0x01D00000, 0, 0)
    rec += struct.pack("<iiIQ", len(frames), suspended, 0, 0)
    for pc, text in frames:
        rec += struct.pack("<QQQQQ", pc, 1, 2, 3, 4) + text.encode().ljust(80, b"\0")
    rec += b"\0" * (FRAME * (100 - len(frames)))
    rec += struct.pack("<II", prior, 0)
    assert len(rec) == THREAD, len(rec)
    return rec


def header(pid, threads, image):
    return struct.pack("<III", 0xDE0BAAD1, pid, threads) + image.encode().ljust(1024, b"\0")


mods = [module(0x140000000, 0x10000, "sp_target", "C:\\t\\sp_target.exe", "C:\\t\\"),
        module(0x7FF800000000, 0x20000, "kernel32", "C:\\windows\\system32\\kernel32.dll", "C:\\windows\\system32\\")]
threads = [thread(101, "WRK1", [(0x140001540, ""), (0x7FF800001010, ""), (0x1234, "")], 1, 2),
           thread(102, "", [(0x140001700, "")])]
put("stackpeek_raw_dump", "two_modules", header(1234, 2, "sp_target.exe TST1") + struct.pack("<I", 2) + b"".join(mods) + b"".join(threads))
put("stackpeek_raw_dump", "no_modules", header(77, 1, "prog") + struct.pack("<I", 0) + thread(5, "TICK", [(0x10, "")]))
put("stackpeek_raw_dump", "header_only", header(1, 0, "x") + struct.pack("<I", 0))
put("stackpeek_raw_dump", "short_threads", header(1234, 3, "p") + struct.pack("<I", 1) + mods[0] + threads[0])
# Module strings as long as their fields: a directory of 10,239 characters
# without a separator (so the whole path is taken as the file name by the
# map search under the home) and a name of 79.
long_mods = [module(0x140000000, 0x10000, "n" * 79, "C:\\t\\x.exe", "d" * 10239),
             module(0x150000000, 0x10000, "sp_target", "C:\\t\\sp_target.exe", "C:\\" + "e" * 10236)]
put("stackpeek_raw_dump", "long_module_strings", header(9, 1, "p") + struct.pack("<I", 2) + b"".join(long_mods)
    + thread(7, "WRK1", [(0x140001540, ""), (0x150001180, "")]))
