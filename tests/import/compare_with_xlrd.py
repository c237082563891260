#!/usr/bin/env python3
"""Our workbook reader against xlrd, an independent reader of Excel 97-2003
workbooks: for every workbook that make_workbooks.py lists in xlrd.txt as
"same" (and every further workbook named), the cells that xls_cells_dump
prints must be the cells xlrd reads from the first worksheet, value for
value; every workbook listed as "refused" must be refused by our reader.

usage: compare_with_xlrd.py XLS_CELLS_DUMP WORKBOOK_DIR [MORE.xls ...]
"""
import json
import os
import subprocess
import sys

import xlrd


def ours(dump, path):
    run = subprocess.run([dump, path], capture_output=True)
    lines = run.stdout.decode("utf-8").splitlines()
    head = json.loads(lines[0])
    if run.returncode != 0:
        return None, head.get("refused", run.stderr.decode("utf-8", "replace"))
    cells = {}
    for line in lines[1:]:
        row, col, kind, value = json.loads(line)
        cells[(row, col)] = (kind, value)
    return cells, head


def theirs(path):
    # Ragged rows: xlrd then sizes its rows by the cells, not by a DIMENSIONS
    # record (a second one, smaller, makes it fail otherwise).
    book = xlrd.open_workbook(path, ragged_rows=True)
    sheet = book.sheet_by_index(0)
    kinds = {xlrd.XL_CELL_TEXT: "t", xlrd.XL_CELL_NUMBER: "n", xlrd.XL_CELL_DATE: "n",
             xlrd.XL_CELL_BOOLEAN: "b", xlrd.XL_CELL_ERROR: "e"}
    cells = {}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype in kinds:
                value = cell.value
                if kinds[cell.ctype] in "be":
                    value = int(value)
                cells[(r, c)] = (kinds[cell.ctype], value)
    return cells


def compare(dump, path, verdict):
    name = os.path.basename(path)
    mine, head = ours(dump, path)
    if verdict == "refused":
        if mine is not None:
            return ["%s: read, where it must be refused" % name]
        return []
    if mine is None:
        return ["%s: refused: %s" % (name, head)]
    other = theirs(path)
    faults = []
    for place in sorted(set(mine) | set(other)):
        a, b = mine.get(place), other.get(place)
        if a != b:
            shown = [repr(v)[:80] for v in (a, b)]
            faults.append("%s: cell %s: ours %s, xlrd %s" % (name, place, *shown))
    return faults[:10]


def main():
    dump, folder, more = sys.argv[1], sys.argv[2], sys.argv[3:]
    listed = []
    with open(os.path.join(folder, "xlrd.txt")) as f:
        for line in f:
            name, verdict = line.split()
            listed.append((os.path.join(folder, name), verdict))
    listed += [(path, "same") for path in more]
    faults = []
    for path, verdict in listed:
        faults += compare(dump, path, verdict)
    for fault in faults:
        print(fault)
    print("%d workbooks, %d disagreements" % (len(listed), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
