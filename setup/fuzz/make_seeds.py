#!/usr/bin/env python3
"""Writes the seed corpora beside this script from the cases the tests use."""
import os
import subprocess

here = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def records(*recs):
    return b"".join(r + b"\0" for r in recs)


# Catalogues: the shipped ones, as make-nls.sh builds them, and the record cases.
for cat in ("cons", "cons_de"):
    src = os.path.join(here, "..", "resource", cat + ".txt")
    out = os.path.join(here, cat + ".nls.tmp")
    subprocess.run(["bash", os.path.join(here, "..", "resource", "make-nls.sh"), src, out], check=True)
    with open(out, "rb") as f:
        put("setup_catalogue", cat, f.read())
    os.remove(out)
exact = b"K=" + b"x" * 1021
put("setup_catalogue", "unterminated_tail", b"A=1\0B=2")
put("setup_catalogue", "two_nuls", b"\0\0")
put("setup_catalogue", "exact_record", exact + b"\0")
put("setup_catalogue", "long_record", b"L=" + b"y" * 1498 + b"\0")
put("setup_catalogue", "further_eq", records(b"K=a=b", b"K=", b"K=1", b"K=2"))
put("setup_catalogue", "line_ends", b"A=1\n\0\nB=2\0")
put("setup_catalogue", "malformed", records(b"nokey", b"S_KST=x", b"\xff=%s%d%%%"))
put("setup_catalogue", "args", records(b"S_ERGOSLST=[S_ERGOSLST] %s %d\n", b"S_X=%n %x %s %s", b"S_T=tail %"))

# Parameter files: the section name, a line end, the file.
def ini(name, text):
    return name + b"\n" + text

put("setup_param_section", "prereqs", ini(b"Generic Prereqs",
    b"[Drovix]\nPLATFORM_PREREQS=TRUE\n[Certified Versions]\nWindows=6.0,6.1\n"
    b"[Generic Prereqs]\nSERVICE_PACK=2\nCPU=200\nSWAP_SPACE=1024\n"
    b"[Windows-6.1-required]\nCPU=500\nCPU_FAILURE_MESSAGE=Need a faster CPU\n"))
put("setup_param_section", "required", ini(b"Windows-6.1-required",
    b"[Generic Prereqs]\nCPU=200\n[Windows-6.1-required]\nCPU=500\nCPU_FAILURE_MESSAGE=Need a faster CPU\n"))
put("setup_param_section", "lookups", ini(b"Generic Prereqs",
    b"[Other]\nCPU=1\n  [Generic Prereqs]  \nCPU=200\nCPU=300\n\n"
    b"SWAP_SPACE=\"\"\nEMPTY=\nMSG=caf\xffe\n[generic prereqs]\nX=1\n[Last]\nLAST=end"))
put("setup_param_section", "last_no_line_end", ini(b"Last", b"[Last]\nLAST=end"))
put("setup_param_section", "grammar", ini(b"G",
    b"[G]\nKEY=v\nKEY v\nKEY= v\nKEY=a=b\nKEY =v\nKEY = v \n  KEY=v  \n\"my key\" v\n\"K\"=v\n"
    b"KEY=\"\"\nKEY=\" q \"\nKEY=\nK=\xffx\n\"open\n=v\n"))
put("setup_param_section", "crlf", ini(b"Certified Versions",
    b"[Certified Versions]\r\nWindows=5.2,6.0\r\nCERTIFIED_VERSION_WARN=TRUE\r\n"
    b"CERTIFIED_VERSION_LOCATION=C:\\docs\\cert.txt\r\n"))
put("setup_param_section", "first_without_value", ini(b"Generic Prereqs",
    b"[Generic Prereqs]\nCPU=\nCPU=300\nSWAP_SPACE \"\"\nSWAP_SPACE=1\n"))
put("setup_param_section", "long_line", ini(b"L", b"[L]\nK=" + b"v" * 1100 + b"\nNEXT=1\n"))
# Files with a byte-order mark: UTF-8, UTF-16 either way round.
bom_text = "[Generic Prereqs]\r\nCPU=200\r\n[Windows-6.1-required]\r\nCPU=500\r\nCPU_FAILURE_MESSAGE=f\u00fcr \u20ac \U0001F600\r\n"
put("setup_param_section", "bom_utf8", ini(b"Windows-6.1-required", b"\xef\xbb\xbf" + bom_text.encode("utf-8")))
put("setup_param_section", "bom_utf16le", ini(b"Windows-6.1-required", b"\xff\xfe" + bom_text.encode("utf-16-le")))
put("setup_param_section", "bom_utf16be", ini(b"Generic Prereqs", b"\xfe\xff" + bom_text.encode("utf-16-be")))
put("setup_param_section", "ctrl_z", ini(b"G", b"[G]\r\nA=1\r\n\x1aB=2\r\n"))
