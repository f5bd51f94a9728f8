#!/usr/bin/python3
"""Writes src/base/generated/cp932_table.cpp, our own CP932 code table, from glibc's iconv.

Run once, on Linux with glibc, from the top of the repository:

    /usr/bin/python3 tools/gen_cp932_table.py [OUTPUT]

OUTPUT defaults to src/base/generated/cp932_table.cpp. The generated file is checked in, so
no build needs glibc or this script; the program converts with the same table on
every system. Before writing, the script asserts the facts the decoder and encoder
in src/base/cp932.cpp rely on, so a glibc that behaves otherwise stops it here.

What goes into the table:
- Decoding: the character of each byte 0x80-0xFF and of each lead-trail pair, as
  glibc decodes it. A pair whose character glibc encodes as another code (CP932
  holds some characters twice) is marked instead, so the program keeps its bytes as
  they are and a file never comes back different from how it was read.
- Encoding: the code glibc gives each character U+0080-U+FFFF, including the
  characters it writes one way only (U+00A5 as 0x5C and the like).
- Only the language tags U+E0000-U+E007F encode beyond U+FFFF, and glibc drops
  them silently; the program refuses them instead, so nothing goes into the table.
"""

import ctypes
import ctypes.util
import os
import struct
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [
    ctypes.c_void_p,
    ctypes.POINTER(ctypes.c_char_p),
    ctypes.POINTER(ctypes.c_size_t),
    ctypes.POINTER(ctypes.c_char_p),
    ctypes.POINTER(ctypes.c_size_t),
]
libc.gnu_get_libc_version.restype = ctypes.c_char_p

ICONV_FAILED = ctypes.c_size_t(-1).value


def opener(to, frm):
    cd = libc.iconv_open(to, frm)
    if cd is None or cd == ICONV_FAILED:
        sys.exit(f"iconv cannot convert {frm.decode()} to {to.decode()}")
    return cd


DECODER = opener(b"UTF-32LE", b"CP932")
ENCODER = opener(b"CP932", b"UTF-32LE")


def convert(cd, data):
    """The output of converting all of `data`, or None when iconv refuses any of it."""
    libc.iconv(cd, None, None, None, None)
    src = ctypes.create_string_buffer(data, len(data))
    dst = ctypes.create_string_buffer(64)
    src_ptr = ctypes.c_char_p(ctypes.addressof(src))
    src_left = ctypes.c_size_t(len(data))
    dst_ptr = ctypes.c_char_p(ctypes.addressof(dst))
    dst_left = ctypes.c_size_t(len(dst))
    rc = libc.iconv(cd, ctypes.byref(src_ptr), ctypes.byref(src_left), ctypes.byref(dst_ptr),
                    ctypes.byref(dst_left))
    if rc == ICONV_FAILED or src_left.value != 0:
        return None
    return dst.raw[:len(dst) - dst_left.value]


def decode(code):
    """The one character glibc reads from the bytes `code`, or None."""
    out = convert(DECODER, code)
    if out is None:
        return None
    chars = struct.unpack(f"<{len(out) // 4}I", out)
    assert len(chars) == 1, f"{code.hex()} decodes to {len(chars)} characters"
    return chars[0]


def encode(cp):
    """The bytes glibc writes for character `cp`, or None."""
    return convert(ENCODER, struct.pack("<I", cp))


LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAIL_FIRST, TRAIL_LAST = 0x40, 0xFC
NO_CHARACTER = 0
NOT_CANONICAL = 0xFFFF


def build():
    for b in range(0x80):
        assert decode(bytes([b])) == b and encode(b) == bytes([b]), f"byte {b:#x} is not ASCII"

    high = [NO_CHARACTER] * 128
    for b in range(0x80, 0x100):
        ch = decode(bytes([b]))
        if ch is not None:
            assert b not in LEADS and ch > 0x7F
            high[b - 0x80] = ch

    # What glibc decodes, before the duplicates are marked.
    pairs = {}
    for lead in range(0x80, 0x100):
        if high[lead - 0x80]:
            continue
        for trail in range(0x100):
            ch = decode(bytes([lead, trail]))
            if ch is None:
                continue
            assert lead in LEADS and TRAIL_FIRST <= trail <= TRAIL_LAST, f"{lead:x}{trail:x}"
            assert 0x80 <= ch < 0xFFFF and not 0xF700 <= ch <= 0xF7FF, f"{lead:x}{trail:x}"
            pairs[(lead, trail)] = ch

    codes = {}
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        out = encode(cp)
        if out is None:
            continue
        if cp > 0xFFFF:
            assert out == b"" and 0xE0000 <= cp <= 0xE007F, f"U+{cp:X} encodes"
            continue
        assert not 0xF700 <= cp <= 0xF7FF, f"U+{cp:X} is a raw-byte character"
        if len(out) == 1:
            assert out[0] < 0x80 or high[out[0] - 0x80], f"U+{cp:X} encodes to an undefined byte"
            codes[cp] = out[0]
        else:
            assert len(out) == 2 and (out[0], out[1]) in pairs, f"U+{cp:X} encodes oddly"
            codes[cp] = out[0] << 8 | out[1]

    double = [[NO_CHARACTER] * (TRAIL_LAST - TRAIL_FIRST + 1) for _ in LEADS]
    for (lead, trail), ch in pairs.items():
        canonical = codes.get(ch) == (lead << 8 | trail)
        double[LEADS.index(lead)][trail - TRAIL_FIRST] = ch if canonical else NOT_CANONICAL
    return high, double, codes


def hex_lines(values, per_line, indent):
    items = ["0" if v == 0 else f"0x{v:04X}" for v in values]
    return [indent + ", ".join(items[i:i + per_line]) + ","
            for i in range(0, len(items), per_line)]


def render(high, double, codes):
    version = libc.gnu_get_libc_version().decode()
    pages = sorted({cp >> 8 for cp in codes})
    out = [
        f"// Generated by tools/gen_cp932_table.py from iconv \"CP932\" of glibc {version}.",
        "// Do not edit; run the script again instead.",
        "",
        "#include \"base/generated/cp932_table.h\"",
        "",
        "namespace cp932::table {",
        "",
        "// clang-format off",
        "const char16_t kHighByte[128] = {",
    ]
    out += hex_lines(high, 8, "    ")
    out += ["};", "", "const char16_t kDoubleByte[kLeadCount][kTrailCount] = {"]
    not_canonical = 0
    for lead, row in zip(LEADS, double):
        not_canonical += row.count(NOT_CANONICAL)
        out.append(f"    {{  // lead 0x{lead:02X}")
        out += hex_lines(row, 10, "        ")
        out.append("    },")
    out += ["};", "", "const std::uint8_t kEncodePage[256] = {"]
    page_index = [0] * 256
    for n, page in enumerate(pages, start=1):
        page_index[page] = n
    out += ["    " + ", ".join(str(v) for v in page_index[i:i + 16]) + ","
            for i in range(0, 256, 16)]
    out += ["};", "", f"const std::uint16_t kEncodeRows[{len(pages) + 1}][256] = {{", "    {},"]
    for page in pages:
        out.append(f"    {{  // U+{page:02X}00")
        out += hex_lines([codes.get(page << 8 | low, 0) for low in range(256)], 10, "        ")
        out.append("    },")
    out += ["};", "// clang-format on", "", "}  // namespace cp932::table", ""]
    print(f"{len(pairs_of(double))} double-byte characters, {not_canonical} duplicates kept"
          f" as bytes, {len(codes)} encodable characters in {len(pages)} pages",
          file=sys.stderr)
    return "\n".join(out)


def pairs_of(double):
    return [ch for row in double for ch in row if ch not in (NO_CHARACTER, NOT_CANONICAL)]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src/base/generated/cp932_table.cpp")
    text = render(*build())
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print(f"wrote {path}", file=sys.stderr)


if __name__ == "__main__":
    main()
