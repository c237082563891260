"""The BIFF8 records of a workbook stream that xlwt writes, taken apart and put
together again, so that the reader tests get the unusual and the damaged
workbooks they need: a shared string table split over CONTINUE records as
Excel splits it, a record whose count claims more than it holds, a second
DIMENSIONS record, a damaged compound-file directory, a stream over 256 MiB.

Records are (id, bytes) pairs; a stream is the globals (from BOF to the first
EOF) followed by one list of records per sheet.
"""
import os
import struct

import xlwt
from xlwt.CompoundDoc import XlsDoc

from xls_writer import write_rows

BOF, EOF, CONTINUE, BOUNDSHEET = 0x0809, 0x000A, 0x003C, 0x0085
SST, EXTSST, LABELSST, LABEL = 0x00FC, 0x00FF, 0x00FD, 0x0204
DIMENSIONS, FORMAT, FILEPASS, NUMBER = 0x0200, 0x041E, 0x002F, 0x0203

MAX_RECORD = 8224  # the longest record body Excel writes


def stream_of(sheets):
    """The workbook stream xlwt writes for (name, rows[, first_row, first_col]) sheets."""
    book = xlwt.Workbook(encoding="utf-8")
    for name, rows, *corner in sheets:
        write_rows(book.add_sheet(name), rows, *corner)
    return book.get_biff_data()


def records(stream):
    out, pos = [], 0
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        out.append((rid, stream[pos + 4:pos + 4 + size]))
        pos += 4 + size
    return out


def raw(recs):
    return b"".join(struct.pack("<HH", rid, len(data)) + data for rid, data in recs)


def split(stream):
    """(globals, [sheet records, ...])."""
    recs = records(stream)
    end = next(i for i, (rid, _) in enumerate(recs) if rid == EOF) + 1
    globals_, sheets, depth = recs[:end], [], 0
    for rid, data in recs[end:]:
        if rid == BOF and depth == 0:
            sheets.append([])
        sheets[-1].append((rid, data))
        depth += {BOF: 1, EOF: -1}.get(rid, 0)
    return globals_, sheets


def join(globals_, sheets):
    """The stream again, each BOUNDSHEET pointing at its sheet's BOF."""
    offset = len(raw(globals_))
    offsets = []
    for sheet in sheets:
        offsets.append(offset)
        offset += len(raw(sheet))
    fixed, n = [], 0
    for rid, data in globals_:
        if rid == BOUNDSHEET and n < len(offsets):
            data = struct.pack("<I", offsets[n]) + data[4:]
            n += 1
        fixed.append((rid, data))
    return raw(fixed) + b"".join(raw(s) for s in sheets)


def save(path, stream):
    XlsDoc().save(path, stream)


# ---- records built here ------------------------------------------------------------

def dimensions(first_row, last_row, first_col, last_col):
    """DIMENSIONS: rows and columns from the first to one past the last."""
    return DIMENSIONS, struct.pack("<IIHHH", first_row, last_row, first_col, last_col, 0)


def label(row, col, xf, text, count=None):
    """A LABEL cell in 16-bit characters; `count` claims another length."""
    chars = text.encode("utf-16-le")
    return LABEL, struct.pack("<HHHHB", row, col, xf, len(text) if count is None else count,
                              1) + chars


def format_record(index, text, count=None):
    chars = text.encode("utf-16-le")
    return FORMAT, struct.pack("<HHB", index, len(text) if count is None else count, 1) + chars


def sst(strings, limit=MAX_RECORD):
    """SST and CONTINUE records holding `strings` as Excel splits them.

    Each string is a text or (text, runs, phonetic): `runs` rich text runs of
    4 bytes and `phonetic` bytes of phonetic data after the characters. A
    string's header is never split; its characters are split at a character,
    and the piece that goes on starts with its own option byte: 8-bit where
    every character of that piece fits, 16-bit otherwise. Runs are split
    between runs, phonetic data anywhere.
    """
    pieces = [bytearray(struct.pack("<II", len(strings), len(strings)))]

    def room():
        return limit - len(pieces[-1])

    def new_piece():
        pieces.append(bytearray())

    def fitting(text, space):
        """How many characters go into `space` bytes, and whether 16-bit."""
        narrow = min(len(text), space)
        if all(ord(c) < 0x100 for c in text[:narrow]):
            return narrow, False
        return min(len(text), space // 2), True

    for s in strings:
        text, runs, phonetic = (s, 0, b"") if isinstance(s, str) else s
        head_size = 3 + (2 if runs else 0) + (4 if phonetic else 0)
        if room() < head_size + 2:
            new_piece()
        n, wide = fitting(text, room() - head_size)
        options = (1 if wide else 0) | (8 if runs else 0) | (4 if phonetic else 0)
        head = struct.pack("<HB", len(text), options)
        if runs:
            head += struct.pack("<H", runs)
        if phonetic:
            head += struct.pack("<I", len(phonetic))
        pieces[-1] += head
        while True:
            part, text = text[:n], text[n:]
            pieces[-1] += part.encode("utf-16-le" if wide else "latin-1")
            if not text:
                break
            new_piece()
            n, wide = fitting(text, limit - 1)
            pieces[-1] += bytes([1 if wide else 0])
        for r in range(runs):
            if room() < 4:
                new_piece()
            pieces[-1] += struct.pack("<HH", r, 0)
        rest = phonetic
        while rest:
            if room() == 0:
                new_piece()
            take = min(room(), len(rest))
            pieces[-1] += rest[:take]
            rest = rest[take:]
    return [(SST if i == 0 else CONTINUE, bytes(p)) for i, p in enumerate(pieces)]


def replace_sst(globals_, new):
    """The globals with `new` in place of the SST (its CONTINUEs and EXTSST dropped)."""
    out, skipping = [], False
    for rid, data in globals_:
        if rid == SST:
            out.extend(new)
            skipping = True
            continue
        if skipping and rid == CONTINUE:
            continue
        skipping = False
        if rid != EXTSST:
            out.append((rid, data))
    return out


# ---- the compound file ---------------------------------------------------------------

def patch_directory_name_length(path, entry, length):
    """Sets the name length of directory entry `entry` (0: the root) of a
    compound file written by XlsDoc."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        sector_size = 1 << struct.unpack_from("<H", data, 30)[0]
        directory = struct.unpack_from("<I", data, 48)[0]
        at = 512 + directory * sector_size + entry * 128 + 64
        struct.pack_into("<H", data, at, length)
        f.seek(0)
        f.write(data)


def rename_directory_entry(path, entry, name):
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        sector_size = 1 << struct.unpack_from("<H", data, 30)[0]
        directory = struct.unpack_from("<I", data, 48)[0]
        at = 512 + directory * sector_size + entry * 128
        encoded = (name + "\0").encode("utf-16-le")
        data[at:at + 64] = encoded + b"\0" * (64 - len(encoded))
        struct.pack_into("<H", data, at + 64, len(encoded))
        f.seek(0)
        f.write(data)


def sparse_compound_file(path, stream_prefix, stream_size):
    """A compound file (4096-byte sectors) whose one stream "Workbook" is
    `stream_size` bytes long: `stream_prefix`, then a hole the file system
    keeps sparse."""
    sector = 4096
    ids_per_sector = sector // 4
    data_sectors = -(-stream_size // sector)
    fat_sectors = 1
    while fat_sectors * ids_per_sector < fat_sectors + 1 + data_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109, "more FAT sectors than the header lists"
    directory = fat_sectors
    first_data = directory + 1
    end, fat_mark, free = 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
    fat = [fat_mark] * fat_sectors + [end]
    fat += [first_data + i + 1 for i in range(data_sectors - 1)] + [end]
    fat += [free] * (fat_sectors * ids_per_sector - len(fat))

    header = bytearray(512)
    header[0:8] = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"
    struct.pack_into("<HHHHH", header, 24, 0x3E, 4, 0xFFFE, 12, 6)
    struct.pack_into("<I", header, 40, 1)
    struct.pack_into("<IIIII", header, 44, fat_sectors, directory, 0, 4096, end)
    struct.pack_into("<III", header, 64, 0, end, 0)
    difat = list(range(fat_sectors)) + [free] * (109 - fat_sectors)
    struct.pack_into("<109I", header, 76, *difat)

    def entry(name, kind, child, start, size):
        encoded = (name + "\0").encode("utf-16-le")
        return struct.pack("<64sHBBIII16sIQQIQ", encoded, len(encoded), kind, 1, free, free,
                           child, b"\0" * 16, 0, 0, 0, start, size)

    entries = entry("Root Entry", 5, 1, end, 0) + entry("Workbook", 2, free, first_data,
                                                        stream_size)
    with open(path, "wb") as f:
        f.write(header + b"\0" * (sector - 512))
        f.write(struct.pack("<%dI" % len(fat), *fat))
        f.write(entries + b"\0" * (sector - len(entries)))
        f.write(stream_prefix)
        f.truncate(sector * (1 + first_data + data_sectors))
