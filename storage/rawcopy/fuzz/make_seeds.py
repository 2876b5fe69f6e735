#!/usr/bin/env python3
"""Writes the seed corpora beside this script from the cases the tests use."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def header(total, length, name):
    return struct.pack("<QQ", total, length) + name


def piece(dir_length, data):
    return struct.pack("<H", dir_length) + data


# Piece 000 headers: the output folder's length, then the piece.
put("rawcopy_piece_header", "data_dbf", piece(10, header(300000, 8, b"DATA.DBF") + b"rest"))
put("rawcopy_piece_header", "device", piece(10, header(1, 0, b"") + b"payload"))
put("rawcopy_piece_header", "longest", piece(1, header(1, 255, b"a" * 255)))
put("rawcopy_piece_header", "too_long_for_folder", piece(2, header(1, 255, b"a" * 255)))
put("rawcopy_piece_header", "huge_length", piece(10, header(7, 1 << 40, b"x")))
put("rawcopy_piece_header", "parent", piece(10, header(7, 7, b"..\\evil")))
put("rawcopy_piece_header", "stream", piece(10, header(7, 9, b"evil:data")))
put("rawcopy_piece_header", "device_name", piece(10, header(1, 8, b"com1.txt")))
put("rawcopy_piece_header", "superscript_port", piece(10, header(1, 8, b"COM\xb9.txt")))
put("rawcopy_piece_header", "cut_name", piece(10, header(7, 20, b"short")))
put("rawcopy_piece_header", "cut_sizes", piece(10, struct.pack("<Q", 7)[:5]))

# Stored names and names found on a disk.
for i, name in enumerate([b"DATA.DBF", b"100%s%n.dat", b"CONSOLE.LOG", b"Con.log", b"..", b"a:bc",
                          b"com1.txt", b"ARCHIVE.TAR.GZ", b"nul  .x", b"a\x01", b"X.Y.000", b"NOEXT",
                          b"COM\xb9.txt", b"lpt\xb2"]):
    put("rawcopy_stored_name", "name%02d" % i, name)

# Command lines, one argument after another, separated by NUL.
for i, args in enumerate([[b"/S", b"a", b"b", b"100", b"20"], [b"/B", b"x", b"A:"], [b"-s", b"-r", b"A:"],
                          [b"x", b"y", b"Append", b"junk"], [b"x", b"-s"], [b"a", b"b", b"18014398509481983"],
                          [b"a", b"b", b"18014398509481984"], [b"-r", b"S:", b"C:\\out\\restore"],
                          [b"-b", b"c:\\data\\file.dbf", b"\\\\.\\PHYSICALDRIVE1"], [b"-s"]]):
    put("rawcopy_command_line", "args%02d" % i, b"\0".join(args))
