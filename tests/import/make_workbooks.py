#!/usr/bin/env python3
"""Writes the reconciliation workbooks that the workbook import tests read.

usage: make_workbooks.py OUTPUT_DIR

The cumulative sums sheet has 18 columns: number, registration, SNILS without
check digits (F3), check digits (F4), surname, first name, patronymic (F5-F7),
four columns not read (F8-F11), cumulative insurance and funded amounts with
the fund's sign (F12, F13), accrued and paid insurance part (F14, F15),
accrued and paid funded part (F16, F17), period (F18).
The insurer data sheet has 9 columns: period "2011-3" (F1), SNILS of 11 digits
(F2), a column not read, accrued insurance and funded part (F4, F5), paid
insurance and funded part (F6, F7), two columns not read.

Besides these, workbooks that a damaged or unusual file would be (made by
editing xlwt's records, see xls_records.py), and the list xlrd.txt naming for
each written workbook whether the reader must read it as xlrd does ("same")
or refuse it ("refused").
"""
import os
import struct
import sys

import xls_records as xr
from xls_writer import FormulaWithResult, workbook

SUMS_TITLE = "Суммы ЗЛ нарастающим итогом по организации"
INSURER_TITLE = "Данные в АИС ДПУ по страхователю"

SUMS_HEADINGS = ["№", "Рег.№", "СНИЛС", "КС", "Фамилия", "Имя", "Отчество", "Дата рожд.",
                 "Пол", "Категория", "Тариф", "Итог СЧ", "Итог НЧ", "Начислено СЧ",
                 "Уплачено СЧ", "Начислено НЧ", "Уплачено НЧ", "Период"]
INSURER_HEADINGS = ["Период", "СНИЛС", "Категория", "Начислено СЧ", "Начислено НЧ",
                    "Уплачено СЧ", "Уплачено НЧ", "Дата", "Примечание"]


def sums_row(n, number, check, name, itog, amounts, period):
    """One row of the sums sheet; `itog` and `amounts` as the fund writes them."""
    return ([n, "087-101-000001", number, check, *name, "01.01.1970", "М", "НР", "26%"]
            + list(itog) + list(amounts) + [period])


def sums_sheet(title, rows, headings=SUMS_HEADINGS):
    return [[title], headings] + rows


IVANOV = ("Иванов", "Сергей", "Петрович")
PETROVA = ("Петрова", "Анна", "Викторовна")


def sums():
    rows = [
        # row 3: SNILS parts as numbers that lost their leading zeros
        sums_row(1, 12345678, 5, IVANOV, (-600, 0), (1000, 400, 0, 0), "4 квартал 2011"),
        # row 4: text SNILS parts, a fraction stored as 1234.5599999999999, an
        # empty paid amount, an amount written as text
        sums_row(2, "112233445", "95", PETROVA, (-1234.56, -0.1),
                 (1234.56, None, "300,50", 300.4), "за 2 полугодие 2010 г."),
        # rows 5-6: a total row and a blank row, skipped
        [None, "Итого", None, None, None, None, None, None, None, None, None, -1834.56, -0.1,
         2234.56, 400, 300.5, 300.4, "Итого"],
        [],
        # row 7: the person and period of row 3 again: refused by both tables
        sums_row(3, 12345678, 5, IVANOV, (-1, -1), (1, 1, 1, 1), "4 квартал 2011"),
        # row 8: a quarter digit outside 1-4 is taken as it is
        sums_row(4, 12345678, 5, IVANOV, (0, 0), (0, 0, 0, 0), "7 квартал 2011"),
    ]
    return [("Сверка", sums_sheet("Выписка. " + SUMS_TITLE + " на 01.01.2012", rows))]


def sums_shifted():
    # The used area starts at C3: the fields count from there.
    rows = [sums_row(1, "123456789", "64", PETROVA, (0, 0), (10, 10, 5, 5), "1 квартал 2011"),
            sums_row(2, "134578901", "85", IVANOV, (0, 0), (10, "12a", 5, 5), "1 квартал 2011")]
    return [("Сверка", sums_sheet(SUMS_TITLE, rows), 2, 2)]


def sums_formulas():
    rows = [
        # The surname and the accrued amount are formulas; their stored results count.
        sums_row(1, "112233445", "95",
                 (FormulaWithResult('"Ива"&"нов"', "Иванов"), "Сергей", "Петрович"),
                 (FormulaWithResult("-N3", -1500.25), 0),
                 (FormulaWithResult("1000.25+500", 1500.25), 0, 0, 0), "1 квартал 2011"),
        # A money cell whose formula result is a text that is no number.
        sums_row(2, "112233445", "95", IVANOV, (0, 0),
                 (FormulaWithResult('"abc"', "abc"), 0, 0, 0), "2 квартал 2011"),
    ]
    return [("Сверка", sums_sheet(SUMS_TITLE, rows))]


def insurer():
    rows = [
        ["2011-1", "11223344595", "НР", 9000, 3000, 6000, 3000, "14.04.2011", None],
        # an 11-digit SNILS with a leading zero stored as a number
        ["2011-1", 1234567801, "НР", 5000, 2000, 5000, 2000, None, None],
        ["2011-2", "11223344595", "НР", 9000, 3000, 9000, 3000, None, None],
        # no period: quarter 5
        ["2011-5", "11223344595", "НР", 1, 1, 1, 1, None, None],
        # not anchored: "2011-12" is 2011, quarter 1
        ["2011-12", "13457890185", "НР", 700, 100, None, None, None, "не оплачено"],
    ]
    return [("Данные", [[INSURER_TITLE + " 087-101-000001"], INSURER_HEADINGS] + rows)]


def insurer_no_periods():
    return [("Данные", [[INSURER_TITLE], INSURER_HEADINGS])]


def unsupported():
    """Sheets that are neither layout, by file name."""
    row = sums_row(1, "112233445", "95", IVANOV, (0, 0), (1, 1, 1, 1), "1 квартал 2011")
    return {
        "sums_17_columns": [("Сверка", [[SUMS_TITLE], SUMS_HEADINGS[:17], row[:17]])],
        "sums_19_columns": [("Сверка", [[SUMS_TITLE], SUMS_HEADINGS + ["Примечание"], row])],
        "sums_other_title": [("Сверка", sums_sheet("Суммы ЗЛ за период", [row]))],
        "sums_upper_case_title": [("Сверка", sums_sheet(SUMS_TITLE.upper(), [row]))],
        "insurer_with_sums_title": [("Данные", [[SUMS_TITLE], INSURER_HEADINGS])],
        "sums_on_second_sheet": [("Пояснения", [["Пояснения к сверке"]]),
                                 ("Сверка", sums_sheet(SUMS_TITLE, [row]))],
        "empty_sheet": [("Лист1", [])],
    }


def sums_too_large():
    # A valid number that no amount holds.
    rows = [sums_row(1, "112233445", "95", IVANOV, (0, 0),
                     (FormulaWithResult("10^15", 1e15), 0, 0, 0), "1 квартал 2011")]
    return [("Сверка", sums_sheet(SUMS_TITLE, rows))]


# ---- workbooks made by editing the records --------------------------------------

def insert_in_sheet(sheet, record, before_id):
    """`record` put before the sheet's first record of id `before_id`."""
    at = next(i for i, (rid, _) in enumerate(sheet) if rid == before_id)
    sheet.insert(at, record)


def middle_cell_index(sheet):
    cells = [i for i, (rid, _) in enumerate(sheet) if rid in (xr.LABELSST, xr.NUMBER, 0x027E)]
    return cells[len(cells) // 2]


def second_dimensions(size):
    """The sums workbook with a second DIMENSIONS record amid its cells."""
    def make(path):
        g, sheets = xr.split(xr.stream_of(sums()))
        sheets[0].insert(middle_cell_index(sheets[0]), xr.dimensions(*size))
        xr.save(path, xr.join(g, sheets))
    return make


def first_dimensions(size, sheets_of=sums):
    """A workbook whose sheet's DIMENSIONS record claims `size`."""
    def make(path):
        g, sheets = xr.split(xr.stream_of(sheets_of()))
        sheets[0] = [xr.dimensions(*size) if rid == xr.DIMENSIONS else (rid, data)
                     for rid, data in sheets[0]]
        xr.save(path, xr.join(g, sheets))
    return make


def label_count_too_long(path):
    """The surname of row 3 (E3) as a LABEL record claiming 40 more characters
    than it holds."""
    g, sheets = xr.split(xr.stream_of(sums()))
    sheet = sheets[0]
    for i, (rid, data) in enumerate(sheet):
        if rid == xr.LABELSST and struct.unpack_from("<HH", data) == (2, 4):
            xf = struct.unpack_from("<H", data, 4)[0]
            sheet[i] = xr.label(2, 4, xf, IVANOV[0], count=len(IVANOV[0]) + 40)
    xr.save(path, xr.join(g, sheets))


def format_count_too_long(path):
    """A FORMAT record claiming more characters than it holds; no cell uses it."""
    g, sheets = xr.split(xr.stream_of(sums()))
    at = next(i for i, (rid, _) in enumerate(g) if rid == 0x00E0)  # before the first XF
    g.insert(at, xr.format_record(200, "0.00 \"руб.\"", count=500))
    xr.save(path, xr.join(g, sheets))


def rich(text, runs):
    return text, runs, b""


def phonetic(text, size):
    return text, 0, bytes(range(size))


LONG_STRINGS = [
    "Ж" * 11990 + "0123456789",            # 12,000 characters, 16-bit
    "x" * 20000 + "Щ" * 12767,             # 32,767: 8-bit pieces, then 16-bit ones
    "é" * 65534 + "z",                     # 65,535: 8-bit throughout
    rich("Иванов Сергей", 3),              # rich text runs after the characters
    phonetic("Сидорова", 40),              # phonetic data after the characters
]

SHORT_STRINGS = [
    "Суммы ЗЛ", rich("ab" * 30, 5), phonetic("Петрова Анна", 25), "x" * 70, "ÿ" * 33 + "Я",
    rich("Ж" * 25, 2), phonetic("q", 60), "Данные в АИС ДПУ по страхователю" * 2, "1234,56",
    "Я" * 10 + "z" * 100,  # 16-bit pieces, then 8-bit ones
]


def texts_workbook(strings, limit, labels=()):
    """One column of texts, one a cell, written through an SST split into
    records of at most `limit` bytes; then LABEL cells (16-bit) below them."""
    def make(path):
        # xlwt writes placeholders (it refuses texts over 32,767 characters),
        # in the order of the SST that replaces its own.
        texts = ["s%d" % i for i in range(len(strings))]
        rows = [[t] for t in texts]
        g, sheets = xr.split(xr.stream_of([("Тексты", rows)]))
        g = xr.replace_sst(g, xr.sst(strings + [""], limit))
        sheet = sheets[0]
        sheet = [xr.dimensions(0, len(texts) + len(labels), 0, 2) if rid == xr.DIMENSIONS
                 else (rid, data) for rid, data in sheet]
        xf = next(struct.unpack_from("<H", d, 4)[0] for rid, d in sheet if rid == xr.LABELSST)
        for i, text in enumerate(labels):
            insert_in_sheet(sheet, xr.label(len(texts) + i, 1, xf, text), xr.EOF)
        xr.save(path, xr.join(g, [sheet]))
    return make


def encrypted(path):
    g, sheets = xr.split(xr.stream_of(sums()))
    g.insert(1, (xr.FILEPASS, struct.pack("<HHH", 1, 1, 1) + bytes(48)))
    xr.save(path, xr.join(g, sheets))


def directory_name_too_long(entry):
    """A directory entry whose name length is over the 64 bytes it has."""
    def make(path):
        workbook(path, sums())
        xr.patch_directory_name_length(path, entry, 65535)
    return make


def excel95_stream_name(path):
    workbook(path, sums())
    xr.rename_directory_entry(path, 1, "Book")


def stream_over_256_mib(path):
    xr.sparse_compound_file(path, xr.stream_of(sums()), (256 << 20) + 1)


# name: (writer, what the reader must do)
EDITED = {
    "second_dimensions_huge": (second_dimensions((0, 933000, 0, 18)), "same"),
    "second_dimensions_small": (second_dimensions((0, 1, 0, 1)), "same"),
    "dimensions_600000_rows": (first_dimensions((0, 600000, 0, 18)), "same"),
    "dimensions_whole_sheet": (first_dimensions((0, 65536, 0, 256)), "same"),
    "label_count_too_long": (label_count_too_long, "refused"),
    "format_count_too_long": (format_count_too_long, "same"),
    "long_strings": (texts_workbook(LONG_STRINGS, xr.MAX_RECORD,
                                    labels=["Петров", "plain", "ё" * 3000]), "same"),
    "sst_small_records": (texts_workbook(SHORT_STRINGS, 40), "same"),
    "encrypted": (encrypted, "refused"),
    "workbook_entry_name_too_long": (directory_name_too_long(1), "refused"),
    "root_entry_name_too_long": (directory_name_too_long(0), "same"),
    "excel95_stream_name": (excel95_stream_name, "refused"),
    "stream_over_256_mib": (stream_over_256_mib, "refused"),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    books = {"sums": sums(), "sums_shifted": sums_shifted(), "sums_formulas": sums_formulas(),
             "sums_too_large": sums_too_large(), "insurer": insurer(),
             "insurer_no_periods": insurer_no_periods(), **unsupported()}
    verdicts = []
    for name, sheets in books.items():
        workbook(os.path.join(out, name + ".xls"), sheets)
        verdicts.append((name, "same"))
    for name, (make, verdict) in EDITED.items():
        make(os.path.join(out, name + ".xls"))
        verdicts.append((name, verdict))
    with open(os.path.join(out, "xlrd.txt"), "w") as f:
        for name, verdict in verdicts:
            f.write("%s.xls %s\n" % (name, verdict))


if __name__ == "__main__":
    main()
